# Writes DIR/build-id.js: a digest of the build's files, so the service worker of a new build
# replaces the cached files of the old one.
file(GLOB files ${DIR}/tessaly.* ${DIR}/*.html ${DIR}/*.js ${DIR}/*.webmanifest ${DIR}/*.svg ${DIR}/*.ttf)
list(REMOVE_ITEM files ${DIR}/build-id.js)
# The compressed copies beside the files hold the same bytes.
list(FILTER files EXCLUDE REGEX "\\.gz$")
list(SORT files)
set(all "")
foreach(f IN LISTS files)
  file(MD5 ${f} sum)
  string(APPEND all "${sum}")
endforeach()
string(MD5 id "${all}")
string(SUBSTRING "${id}" 0 12 id)
file(WRITE ${DIR}/build-id.js "self.TESSALY_BUILD = '${id}';\n")

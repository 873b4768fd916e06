# cmake -DSOURCE_DIR=<tree> -DLAYERS=<layers.cmake> -DSTAMP=<file> -P CheckLayers.cmake
# Fails when a file of a layer (a library's folder below src/) includes a header of another
# layer that its library does not link. LAYERS sets FOLDERS, and ALLOWED_<folder> and
# TARGET_<folder> for each of them.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
set(errors "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h.in)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      get_filename_component(dir "${header}" DIRECTORY)
      set(layer "src/${dir}")
      if(NOT layer IN_LIST FOLDERS OR layer IN_LIST ALLOWED_${folder})
        continue()
      endif()
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
      string(APPEND errors "  ${rel} includes ${header}, but ${TARGET_${folder}} does not link ${TARGET_${layer}}\n")
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes that cross the drawn layers:\n${errors}"
    "Link the library in its folder's CMakeLists.txt if the layer truly sits above it, or move the code.")
endif()
file(WRITE ${STAMP} "")

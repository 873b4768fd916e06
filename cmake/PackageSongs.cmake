# Install step: writes the demo songs into the installed content folder. Each song folder's copies
# of its audio and charts (songs/N/) become links to the served files (tessaly/sound, tessaly/notes),
# so the package carries every file once. Set by the caller: TESSALY_SONGS_PROGRAM and
# TESSALY_CONTENT_DIR (below the install prefix).
set(content "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TESSALY_CONTENT_DIR}")
message(STATUS "Installing: the demo songs into ${content}")
file(REMOVE_RECURSE "${content}")
execute_process(COMMAND "${TESSALY_SONGS_PROGRAM}" --out "${content}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tessaly-songs could not write the demo songs (${status}): ${errors}")
endif()

file(GLOB song_folders LIST_DIRECTORIES true "${content}/songs/*")
foreach(folder IN LISTS song_folders)
  file(GLOB files "${folder}/*")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    foreach(served tessaly/sound tessaly/notes)
      if(EXISTS "${content}/${served}/${name}")
        file(SHA256 "${file}" ours)
        file(SHA256 "${content}/${served}/${name}" theirs)
        if(ours STREQUAL theirs)
          file(REMOVE "${file}")
          file(CREATE_LINK "../../${served}/${name}" "${file}" SYMBOLIC)
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

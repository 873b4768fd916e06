# cmake -DSOURCE_DIR=<tree> -DLAYERS=<layers.cmake> -DSTAMP=<file> -P CheckLayers.cmake
# Fails when a file of a layer (a library's or a program's folder: below src/, server/, tools/...)
# includes a header of another layer that its target does not link. LAYERS sets LAYERS (the
# targets) and FOLDERS; FILES_<target> and ALLOWED_<target> (the folders it may include from) for
# each target; OWNER_<folder>, the target a folder's headers belong to.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})
set(errors "")
foreach(target IN LISTS LAYERS)
  foreach(file IN LISTS FILES_${target})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      get_filename_component(dir "${header}" DIRECTORY)
      # Includes are rooted at src/ (the game, the engine, the protocol) or at the top of the tree
      # (server/, tools/).
      if("src/${dir}" IN_LIST FOLDERS)
        set(layer "src/${dir}")
      elseif(NOT dir STREQUAL "" AND dir IN_LIST FOLDERS)
        set(layer "${dir}")
      else()
        continue()
      endif()
      if(layer IN_LIST ALLOWED_${target})
        continue()
      endif()
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
      string(APPEND errors "  ${rel} includes ${header}, but ${target} does not link ${OWNER_${layer}}\n")
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes that cross the drawn layers:\n${errors}"
    "Link the library in its folder's CMakeLists.txt if the layer truly sits above it, or move the code.")
endif()
file(WRITE ${STAMP} "")

# Helpers shared by every module of the tree.

# Our own code builds with every warning as an error; third-party headers come in as system headers.
function(tessaly_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports a false -Wrestrict inside std::string's operator+ at -O3 (GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # The sanitizers' instrumentation makes GCC see uninitialized reads inside the standard library
  # (std::regex, std::function) that are not there.
  if(TESSALY_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# Adds each folder under `root` that has a CMakeLists.txt, in a stable order.
function(tessaly_add_modules root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt)
    list(PREPEND lists ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt)
  endif()
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
  endforeach()
endfunction()

# tessaly_library(NAME <target> [DEPS <targets...>])
# A static library of every .cpp in the calling folder; includes are rooted at src/.
function(tessaly_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(STATUS "${ARG_NAME}: no sources yet, skipped")
    return()
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} Threads::Threads)
  tessaly_warnings(${ARG_NAME})
  tessaly_layer(${ARG_NAME})
endfunction()

# tessaly_layer(<target>): the target's folder (below src/, or server/, tools/...) is one layer;
# tessaly_check_layers makes sure its files include headers only of its own folder and of the
# layers it links. A folder may hold a library and a program: the program's own sources (its
# main.cpp) are checked against the program's links, everything else against the library's.
function(tessaly_layer target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES TESSALY_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY TESSALY_LAYERS ${target})
endfunction()

# The layers a target may include from: its own folder and those of every layer it links,
# directly or through the layers it links; `targets_out`, when given, gets those layers' targets.
function(_tessaly_reachable_folders target out)
  set(targets_out ${ARGV2})
  set(seen)
  set(queue ${target})
  set(folders)
  set(layers)
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(folder ${t} TESSALY_FOLDER)
    if(NOT folder)
      continue()
    endif()
    list(APPEND folders ${folder})
    list(APPEND layers ${t})
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
  if(targets_out)
    set(${targets_out} ${layers} PARENT_SCOPE)
  endif()
endfunction()

# The sources of `target` that lie in its own folder (not in a subfolder, not generated), as
# absolute paths.
function(_tessaly_own_sources target folder out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(own)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(parent ${path} DIRECTORY)
    if(parent STREQUAL "${CMAKE_SOURCE_DIR}/${folder}")
      list(APPEND own ${path})
    endif()
  endforeach()
  set(${out} ${own} PARENT_SCOPE)
endfunction()

# Adds the build step that fails when a file of a layer includes a header of a layer it does not
# link. Call once, after every module was added.
function(tessaly_check_layers)
  get_property(layers GLOBAL PROPERTY TESSALY_LAYERS)
  set(table "")
  set(all_folders)
  set(all_sources)
  set(programs)
  # Each program's own sources; the folder's library checks the rest of the folder's files.
  foreach(t IN LISTS layers)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${t})
      get_target_property(folder ${t} TESSALY_FOLDER)
      _tessaly_own_sources(${t} ${folder} files_${t})
      list(APPEND program_files_${folder} ${files_${t}})
    endif()
  endforeach()
  foreach(t IN LISTS layers)
    get_target_property(folder ${t} TESSALY_FOLDER)
    _tessaly_reachable_folders(${t} allowed)
    # A layer that its own links lead back to is a cycle: the layers would no longer be drawn.
    get_target_property(links ${t} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        _tessaly_reachable_folders(${link} below below_targets)
        if(t IN_LIST below_targets)
          message(FATAL_ERROR "${t} links ${link}, which links ${t} again: the layers form a cycle")
        endif()
      endif()
    endforeach()
    if(t IN_LIST programs)
      set(files ${files_${t}})
      # A folder that is only a program's (src/app) names its layer after the program.
      if(NOT DEFINED owner_${folder})
        set(owner_${folder} ${t})
      endif()
    else()
      file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
           ${CMAKE_SOURCE_DIR}/${folder}/*.h.in)
      if(program_files_${folder})
        list(REMOVE_ITEM files ${program_files_${folder}})
      endif()
      set(owner_${folder} ${t})
    endif()
    string(APPEND table "set(ALLOWED_${t} \"${allowed}\")\nset(FILES_${t} \"${files}\")\n")
    list(APPEND all_folders ${folder})
    list(APPEND all_sources ${files})
  endforeach()
  list(REMOVE_DUPLICATES all_folders)
  foreach(folder IN LISTS all_folders)
    string(APPEND table "set(OWNER_${folder} ${owner_${folder}})\n")
  endforeach()
  string(APPEND table "set(LAYERS \"${layers}\")\nset(FOLDERS \"${all_folders}\")\n")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers.cmake CONTENT "${table}")
  set(stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DLAYERS=${CMAKE_BINARY_DIR}/layers.cmake
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${all_sources} ${CMAKE_BINARY_DIR}/layers.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that every include stays within the layers its library links")
  add_custom_target(check_layers ALL DEPENDS ${stamp})
endfunction()

# tessaly_tests(NAME <target> DEPS <targets...>)
# One GoogleTest program of every .cpp in the calling folder; ctest runs each case in its own process.
function(tessaly_tests)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(STATUS "${ARG_NAME}: no tests yet, skipped")
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  tessaly_warnings(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    # Two properties, not one list: discovery flattens a list value.
    ENVIRONMENT "TESSALY_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "TESSALY_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()

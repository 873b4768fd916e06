# The browser build: the game compiled with Emscripten into build/web/ (tools/web/build.sh, ./dev web).
# The libraries come from tools/web/build-libs.sh, found through CMAKE_PREFIX_PATH.

set(TESSALY_SONGS_TOOL "" CACHE FILEPATH "The desktop build's tessaly-songs, run to embed the built-in catalog")
if(NOT EXISTS "${TESSALY_SONGS_TOOL}")
  message(FATAL_ERROR "TESSALY_SONGS_TOOL must name the desktop build's tessaly-songs")
endif()

# nlohmann-json is header only: its headers are copied from the build machine's package into a
# folder of their own, so that no other header of the build machine is seen by the compiler.
find_path(TESSALY_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TESSALY_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(host_dir ${CMAKE_BINARY_DIR}/host)
file(COPY ${TESSALY_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${host_dir}/include)
file(WRITE ${host_dir}/nlohmann_json/nlohmann_jsonConfig.cmake
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_dir}/include)\n"
  "endif()\n")
set(nlohmann_json_DIR ${host_dir}/nlohmann_json CACHE PATH "" FORCE)

# Worker threads are pthreads: everything linked into the game is compiled with -pthread.
add_compile_options(-pthread -fexceptions -Wno-deprecated-experimental-coroutine)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web/include)
add_link_options(-pthread -fexceptions)

# The page reaches its own server: links are relative to the page, the socket link is a WebSocket
# on the same origin (an empty host).
set(TESSALY_SERVER_HOST "" CACHE STRING "Host of the game server's WebSocket link; empty: the page's own")
set(TESSALY_API_LINK "tessaly/api/v1/" CACHE STRING "Web API base link; ends in v1/")
set(TESSALY_CONTENT_BASE "" CACHE STRING "Content server base link; empty: the page's own folder")
set(TESSALY_PROBE_URL "generate_204" CACHE STRING "Connectivity probe page")
set(TESSALY_COUNTRY_LOOKUP_URL "json/" CACHE STRING "Country lookup answering countryCode")

tessaly_add_modules(src)
tessaly_check_layers()

# How many threads the page starts with: the worker pool (up to 8), the song decoder's helpers and
# the network's threads. A thread beyond them starts a little later. The game does not wait for
# them to load: main() runs once the game's code is ready, and a thread it starts before the page's
# first return to the browser runs from that return on (its worker says it is loaded through the
# page's event loop). No code on the page's thread waits for the work of another thread (a
# join only of a thread that has finished, Workers::WaitUntilIdle only on the fixed-step clock,
# the sync of a saved file waits for web/persist.js, a worker of the page's own), so nothing can
# wait there for a thread that cannot start yet.
set(TESSALY_WEB_THREADS 14 CACHE STRING "Threads the page starts with")
set(TESSALY_WEB_MEMORY 402653184 CACHE STRING "Memory of the game in bytes (fixed: threads cannot grow it)")

set(web_dir ${CMAKE_BINARY_DIR}/site)
set_target_properties(tessaly PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_dir} SUFFIX ".js")
target_link_options(tessaly PRIVATE
  -sENVIRONMENT=web,worker
  -sPTHREAD_POOL_SIZE=${TESSALY_WEB_THREADS}
  -sPTHREAD_POOL_DELAY_LOAD=1
  -sINITIAL_MEMORY=${TESSALY_WEB_MEMORY}
  -sEXIT_RUNTIME=0
  -sFORCE_FILESYSTEM=1
  # WebGL has each extension switched on by a call of its own, and switching all of them on costs
  # the page's start a long moment. SDL's GLES2 renderer draws with WebGL 1's core calls only.
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  -lidbfs.js
  # SDL's audio and event code calls two helpers of Emscripten's JavaScript library; their names
  # start with "$", so they come from a response file rather than through the shell.
  @${CMAKE_SOURCE_DIR}/cmake/web/sdl-js-helpers.rsp
  -sEXPORTED_FUNCTIONS=_main,_tessaly_web_back,_tessaly_web_visibility,_tessaly_web_fonts_coming,_tessaly_web_fonts_arrived,_tessaly_web_input
  -sEXPORTED_RUNTIME_METHODS=ccall,FS,IDBFS,ENV,addRunDependency,removeRunDependency
  # What the first frames need is packed into tessaly.data and loaded before the game starts; the
  # large fallback fonts (colour emoji, wide coverage) are fetched by the page once it shows.
  --preload-file ${CMAKE_BINARY_DIR}/assets@/assets
  "--exclude-file=*/Font/emoji.ttf" "--exclude-file=*/Font/wide.ttf")
add_dependencies(tessaly tessaly_fonts)
set(late_fonts)
foreach(font emoji wide)
  add_custom_command(OUTPUT ${web_dir}/${font}.ttf
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/assets/Font/${font}.ttf ${web_dir}/${font}.ttf
    DEPENDS tessaly_fonts ${CMAKE_BINARY_DIR}/assets/Font/${font}.ttf)
  list(APPEND late_fonts ${web_dir}/${font}.ttf)
endforeach()

# The page around the game: its HTML, script, manifest, service worker and icon.
file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(page_outputs)
foreach(page_file IN LISTS page_files)
  get_filename_component(name ${page_file} NAME)
  add_custom_command(OUTPUT ${web_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_file} ${web_dir}/${name}
    DEPENDS ${page_file})
  list(APPEND page_outputs ${web_dir}/${name})
endforeach()
# The game's large files go with a compressed copy beside them (<name>.gz), which the server sends
# as it is: a server just started would otherwise make the first visitor wait for it to compress
# the WebAssembly (about a second).
find_program(TESSALY_GZIP gzip REQUIRED)
set(packed_outputs)
foreach(name tessaly.wasm tessaly.js tessaly.data)
  add_custom_command(OUTPUT ${web_dir}/${name}.gz
    COMMAND ${TESSALY_GZIP} -9 -n -f -k ${web_dir}/${name}
    # gzip gives the copy the file's time: the copy is newer than the file it was made from.
    COMMAND ${CMAKE_COMMAND} -E touch ${web_dir}/${name}.gz
    DEPENDS tessaly
    COMMENT "Compressing ${name}")
  list(APPEND packed_outputs ${web_dir}/${name}.gz)
endforeach()
# The service worker caches the build by a name that changes with every build of the game.
add_custom_command(OUTPUT ${web_dir}/build-id.js
  COMMAND ${CMAKE_COMMAND} -DDIR=${web_dir} -P ${CMAKE_SOURCE_DIR}/cmake/WebBuildId.cmake
  DEPENDS tessaly ${page_outputs} ${late_fonts} ${CMAKE_SOURCE_DIR}/cmake/WebBuildId.cmake)
add_custom_target(tessaly_page ALL DEPENDS ${page_outputs} ${late_fonts} ${packed_outputs} ${web_dir}/build-id.js)

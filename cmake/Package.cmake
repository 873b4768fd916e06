# The Debian package, made by `./dev package` (CPack's DEB generator) as
# build/<preset>/tessaly_<version>_amd64.deb. Installed layout, below the prefix /usr:
#
#   games/tessaly                          (Debian keeps games in /usr/games)
#   bin/tessaly-server, bin/tessaly-songs
#   share/tessaly/assets/Font/*.ttf        links into the Debian font packages
#   share/tessaly/content/                 the demo songs (tessaly-songs --out), the server's --content
#   share/applications/tessaly.desktop, share/icons/hicolor/<n>x<n>/apps/tessaly.png
#   lib/systemd/system/tessaly-server.service
#   share/doc/tessaly/                     copyright, changelog, the README and the guides
#
# The programs find share/tessaly from their own folder (engine/platform/InstallLayout.h, with the
# share folder the game names in src/app/main.cpp), so nothing of the build folder is compiled in.

add_subdirectory(${CMAKE_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)

set(TESSALY_PACKAGE_PREFIX /usr)
set(share share/tessaly)

install(TARGETS tessaly RUNTIME DESTINATION games)
install(TARGETS tessaly-server tessaly-songs RUNTIME DESTINATION bin)

# Fonts: links to the files of the font packages the package depends on, under the resource
# paths the game loads them by.
get_property(fonts GLOBAL PROPERTY TESSALY_FONTS)
foreach(entry IN LISTS fonts)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 resource)
  list(GET parts 1 relative)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${share}/assets/Font\")
    file(MAKE_DIRECTORY \"\${dir}\")
    file(CREATE_LINK \"/usr/share/fonts/truetype/${relative}\" \"\${dir}/${resource}.ttf\" SYMBOLIC)
    message(STATUS \"Installing: \${dir}/${resource}.ttf -> /usr/share/fonts/truetype/${relative}\")")
endforeach()

# The demo songs, made at install time straight into the installed content folder.
install(CODE "set(TESSALY_SONGS_PROGRAM \"$<TARGET_FILE:tessaly-songs>\")
              set(TESSALY_CONTENT_DIR \"${share}/content\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/PackageSongs.cmake)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/tessaly.desktop DESTINATION share/applications)
foreach(size IN LISTS TESSALY_ICON_SIZES)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/apps/tessaly.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/packaging/tessaly-server.service.in
               ${CMAKE_BINARY_DIR}/packaging/tessaly-server.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tessaly-server.service DESTINATION lib/systemd/system)

set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VERSION ${TESSALY_APP_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessaly developers <tessaly@example.org>")

# Debian wants the changelog compressed without a time stamp (gzip -n).
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(tessaly_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/cli.md ${CMAKE_SOURCE_DIR}/docs/server.md
              ${CMAKE_SOURCE_DIR}/docs/songs.md ${CMAKE_SOURCE_DIR}/docs/package.md
        DESTINATION share/doc/tessaly)

# Everything the install rules take from the build: `./dev package` builds only this.
add_custom_target(package_inputs DEPENDS tessaly tessaly-server tessaly-songs tessaly_icons tessaly_changelog)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX ${TESSALY_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rhythm tile game with its own game server and demo songs")
set(CPACK_PACKAGE_DESCRIPTION "Tiles fall down four lanes in time with a song; tap each one as
it reaches you, hold the long ones, and never tap an empty lane. The package
holds the game (tessaly), its reference game and content server
(tessaly-server, with a systemd unit that runs it as its own user) and the
demo song generator (tessaly-songs), with the demo songs it makes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Named by hand, one package per library the programs link (tests/package checks that none is
# missing); libpq5 is the server's PostgreSQL client, libaubio5 the song importer's analysis.
# adduser is for postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libsdl2-ttf-2.0-0, libfribidi0, \
libharfbuzz0b, libmpg123-0, libcurl4, libsqlite3-0, libpq5, libaubio5, libssl3, zlib1g, libmp3lame0, \
fonts-comfortaa, fonts-farsiweb, fonts-noto-color-emoji, fonts-dejavu-core, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

# `./dev package` builds this: the package, made again only when something it holds changed (the
# programs, what the install rules copy, or the install rules themselves).
set(TESSALY_DEB ${CMAKE_BINARY_DIR}/tessaly_${TESSALY_APP_VERSION}_amd64.deb)
set(icon_files)
foreach(size IN LISTS TESSALY_ICON_SIZES)
  list(APPEND icon_files ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/apps/tessaly.png)
endforeach()
add_custom_command(OUTPUT ${TESSALY_DEB}
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB > /dev/null
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS tessaly tessaly-server tessaly-songs ${icon_files} ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          ${CMAKE_BINARY_DIR}/packaging/tessaly-server.service ${CMAKE_SOURCE_DIR}/packaging/tessaly.desktop
          ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/cli.md
          ${CMAKE_SOURCE_DIR}/docs/server.md ${CMAKE_SOURCE_DIR}/docs/songs.md ${CMAKE_SOURCE_DIR}/docs/package.md
          ${CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA} ${CMAKE_SOURCE_DIR}/cmake/PackageSongs.cmake
          ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/cmake_install.cmake
  COMMENT "Making the Debian package")
add_custom_target(deb DEPENDS ${TESSALY_DEB} package_inputs)

# Desktop integration and the Debian package.
#
# `cmake --install` puts, under the prefix:
#   bin/dazediv-izovoruviz                          the program (its install rule is in app/)
#   libexec/dazediv-izovoruviz/launch               the menu entry's command (packaging/launch.sh.in)
#   share/APP_ID/sample/db1.mdb                     the sample dictionary
#   share/applications/APP_ID.desktop               the menu entry
#   share/metainfo/APP_ID.metainfo.xml              what software centres show
#   share/icons/hicolor/NxN/apps/APP_ID.png         the icon in the sizes menus use, and scalable/ as SVG
# `cpack` (in the build folder) makes a .deb of the same tree under /usr.
#
# APP_ID, APP_PROGRAM and APP_LAUNCHER (relative to the prefix) are visible to the tests.

set(APP_PROGRAM dazediv-izovoruviz)
set(APP_LAUNCHER ${CMAKE_INSTALL_LIBEXECDIR}/${APP_PROGRAM}/launch)
set(APP_SAMPLE_DIR ${CMAKE_INSTALL_DATADIR}/${APP_ID}/sample)

# The launcher finds the program and the sample from its own place, so it works in any prefix and
# in an unpacked package as well.
get_filename_component(launcher_dir ${APP_LAUNCHER} DIRECTORY)
file(RELATIVE_PATH LAUNCH_TO_PROGRAM /prefix/${launcher_dir} /prefix/${CMAKE_INSTALL_BINDIR}/${APP_PROGRAM})
file(RELATIVE_PATH LAUNCH_TO_SAMPLE /prefix/${launcher_dir} /prefix/${APP_SAMPLE_DIR})
set(PROGRAM_NAME ${APP_PROGRAM})
configure_file(${PROJECT_SOURCE_DIR}/packaging/launch.sh.in ${PROJECT_BINARY_DIR}/packaging/launch @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/launch DESTINATION ${launcher_dir})

install(FILES ${PROJECT_BINARY_DIR}/sample/db1.mdb DESTINATION ${APP_SAMPLE_DIR})

# The menu entry names the launcher by its full path, which is known only when installing (cpack
# installs under its own prefix): it is written then, one copy per destination so installs side by
# side do not meet.
install(CODE "
  set(APP_ID [[${APP_ID}]])
  set(PROGRAM_NAME [[${APP_PROGRAM}]])
  set(LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${APP_LAUNCHER}\")
  string(MD5 prefix_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(entry \"${PROJECT_BINARY_DIR}/packaging/entries/\${prefix_key}/${APP_ID}.desktop\")
  configure_file([[${PROJECT_SOURCE_DIR}/packaging/${APP_ID}.desktop.in]] \"\${entry}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
       FILES \"\${entry}\")
")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The fonts the windows draw with: Liberation Sans for Arial and MS Sans Serif (the windows' faces),
# DejaVu Sans for Qt's own default face (the error box, Qt's dialogs), which fontconfig would
# otherwise take from Liberation Mono where only Liberation is installed. Nothing else the program
# or the package shows needs a font: the icons and the logo are pictures, the scalable icon's letters
# outlines. tests/packaging checks the windows with these fonts alone.
set(APP_FONT_PACKAGES fonts-liberation2 fonts-dejavu-core)

# The Debian package. dpkg-shlibdeps finds the libraries the program links (Qt 6 widgets and gui,
# whose package holds the X11 platform plugin, libjpeg62-turbo, libX11, ICU, the C++ runtime) with
# their versions; what no link shows is named here: the fonts above.
# Without dpkg-shlibdeps (dpkg-dev) or file the libraries are named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${APP_PROGRAM})
set(CPACK_PACKAGE_VENDOR "Ornesk Soft")
set(CPACK_PACKAGE_CONTACT "Ornesk Soft <i@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explanatory dictionary of the Russian language")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.example.org/)
# The summary above is the description's first line; these are the lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A viewer for an explanatory dictionary of the Russian language: type a word,
and with every keystroke the list of headwords jumps to the first one that begins
with the typed letters while the full entry shows below. The dictionary is a
db1.mdb file (Microsoft Access); a small sample comes with the package, and a
db1.mdb in ~/.local/share/${APP_ID} is used in its place.")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_EXECUTABLE file) # CPack picks the files to give dpkg-shlibdeps with it
if(DPKG_SHLIBDEPS AND FILE_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(package_depends ${APP_FONT_PACKAGES})
else()
  set(package_depends libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libx11-6 libicu72 ${APP_FONT_PACKAGES})
endif()
list(JOIN package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Qt's Russian texts for its own buttons; xdg-open for the About window's links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

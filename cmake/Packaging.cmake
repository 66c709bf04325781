# Desktop integration and the Debian package.
#
# `cmake --install` puts, under the prefix:
#   bin/dazediv-izovoruviz                          the program (its install rule is in app/)
#   bin/dazediv-izovoruviz-mkdict                   mkdict, named so that it meets no other package's command
#   share/man/man1, share/man/ru/man1               both commands' manual pages, in English and Russian
#   share/doc/dazediv-izovoruviz/                   the copyright notice and the changelog
#   libexec/dazediv-izovoruviz/launch               the menu entry's command (packaging/launch.sh.in)
#   share/APP_ID/sample/db1.mdb                     the sample dictionary
#   share/applications/APP_ID.desktop               the menu entry
#   share/metainfo/APP_ID.metainfo.xml              what software centres show
#   share/icons/hicolor/NxN/apps/APP_ID.png         the icon in the sizes menus use, and scalable/ as SVG
# `cpack` (in the build folder) makes a .deb of the same tree under /usr.
#
# APP_ID, APP_PROGRAM, APP_MKDICT, APP_LAUNCHER (relative to the prefix) and APP_FONT_PACKAGES are
# visible to the tests.

set(APP_PROGRAM dazediv-izovoruviz)
set(APP_MKDICT ${APP_PROGRAM}-mkdict)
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
install(PROGRAMS $<TARGET_FILE:mkdict> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${APP_MKDICT})
# A renamed copy is not a target's install, which `--strip` (and cpack) would strip by itself.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND [[${CMAKE_STRIP}]] \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${APP_MKDICT}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
")

# Manual pages and the changelog are installed compressed, as Debian has them (gzip -9n: no name or
# time stamp inside, so the same sources give the same files).
find_program(GZIP gzip REQUIRED)
set(compressed)
function(add_compressed source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()
foreach(language en ru)
  set(man_source ${PROJECT_SOURCE_DIR}/packaging/man)
  set(man_dest ${CMAKE_INSTALL_MANDIR}/man1)
  if(NOT language STREQUAL en)
    string(APPEND man_source /${language})
    set(man_dest ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  endif()
  foreach(page ${APP_PROGRAM} ${APP_MKDICT})
    set(output ${PROJECT_BINARY_DIR}/packaging/man/${language}/${page}.1.gz)
    add_compressed(${man_source}/${page}.1 ${output})
    install(FILES ${output} DESTINATION ${man_dest})
  endforeach()
endforeach()
set(APP_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${APP_PROGRAM})
add_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(package_docs ALL DEPENDS ${compressed})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/man/en ${PROJECT_BINARY_DIR}/packaging/man/ru)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${APP_DOC_DIR})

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
# their versions, and mkdict's (zlib, libxml2); what no link shows is named here: the fonts above and
# the Russian Hunspell dictionary the look-up reads.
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
# The summary above is the description's first line; these are the lines under it (at most 80
# characters each, as Debian's tools show them).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A viewer for an explanatory dictionary of the Russian language: type
a word, and with every keystroke the list of headwords jumps to the first one
that begins with the typed letters while the full entry shows below.
The dictionary is a db1.mdb file (Microsoft Access); a small sample comes with
the package, and a db1.mdb in ~/.local/share/${APP_ID}
is used in its place. ${APP_MKDICT} builds such a file from a
dictionary in DSL, StarDict or dictd format, or from a text file.")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_EXECUTABLE file) # CPack picks the files to give dpkg-shlibdeps with it
if(DPKG_SHLIBDEPS AND FILE_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(package_depends ${APP_FONT_PACKAGES} hunspell-ru)
else()
  set(package_depends libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libx11-6 libicu72 zlib1g libxml2
                      ${APP_FONT_PACKAGES} hunspell-ru)
endif()
list(JOIN package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Qt's Russian texts for its own buttons; xdg-open for the About window's links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# add_xorg_test(NAME COMMAND command... [LAYOUT layouts] [ENV var=value...] [TIMEOUT seconds])
# A CTest test whose command runs under an X server of its own (with-xorg.sh next to this file): Xorg with
# the dummy driver, the keymap set to LAYOUT (default "us,ru"), Qt on its xcb platform. The server stops
# when the command ends; a machine where it cannot start fails the test with the reason.
# Under AddressSanitizer, strict_string_checks is turned off for these tests: every Qt program on xcb
# trips it inside libxkbcommon-x11, whose strndup over counted (unterminated) atom names is correct.
set(XORG_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/with-xorg.sh)

function(add_xorg_test name)
  cmake_parse_arguments(X "" "LAYOUT;TIMEOUT" "COMMAND;ENV" ${ARGN})
  if(NOT X_LAYOUT)
    set(X_LAYOUT us,ru)
  endif()
  if(NOT X_TIMEOUT)
    set(X_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND bash ${XORG_TEST_RUNNER} --layout ${X_LAYOUT} -- ${X_COMMAND})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LC_ALL=C.UTF-8;QT_QPA_PLATFORM=xcb;${X_ENV}"
    ENVIRONMENT_MODIFICATION "WAYLAND_DISPLAY=unset:;XAUTHORITY=unset:;ASAN_OPTIONS=path_list_append:strict_string_checks=0"
    TIMEOUT ${X_TIMEOUT}
    LABELS desktop)
endfunction()

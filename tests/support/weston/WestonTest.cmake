# add_weston_test(NAME COMMAND command... [LAYOUT layouts] [XWAYLAND] [ENV var=value...] [TIMEOUT seconds])
# A desktop test (add_xorg_test, tests/support/xorg) whose command runs as a client of a weston nested
# in the test X server (with-weston.sh next to this file): Qt on its wayland platform, or with XWAYLAND
# an XWayland server too, whose display the command finds in XWAYLAND_DISPLAY. The outer server's
# keymap (LAYOUT) is weston's; key presses made there through XTEST reach weston's focused client.
include(${CMAKE_CURRENT_LIST_DIR}/../xorg/XorgTest.cmake)
set(WESTON_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/with-weston.sh)

function(add_weston_test name)
  cmake_parse_arguments(W "XWAYLAND" "LAYOUT;TIMEOUT" "COMMAND;ENV" ${ARGN})
  set(flags)
  set(platform QT_QPA_PLATFORM=wayland)
  if(W_XWAYLAND)
    set(flags --xwayland)
    set(platform QT_QPA_PLATFORM=xcb)
  endif()
  set(optional)
  if(W_LAYOUT)
    list(APPEND optional LAYOUT ${W_LAYOUT})
  endif()
  if(W_TIMEOUT)
    list(APPEND optional TIMEOUT ${W_TIMEOUT})
  endif()
  add_xorg_test(${name} ${optional} ENV ${platform} ${W_ENV}
                COMMAND bash ${WESTON_TEST_RUNNER} ${flags} -- ${W_COMMAND})
endfunction()

# Tests of the timers, the abort prompt and the port and modem layer. They run the modems
# and lines of tools/linesim.
if(TARGET qv_linesim)
  qv_add_test(link_port_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/confirm_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/scom_modem_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/scom_port_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/sec_timer_test.cpp
    LIBS qv_link qv_linesim)
else()
  message(STATUS "tests/link: the port and modem tests need tools/linesim; not built")
endif()

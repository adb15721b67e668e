# Tests of the timers, the abort prompt and the port and modem layer.
qv_add_test(link_port_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sec_timer_test.cpp
  LIBS qv_link)

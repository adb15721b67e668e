# Timers, the abort prompt, and the port and modem layer (see link/CMakeLists.txt).
list(APPEND QV_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/confirm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sec_timer.cpp)
list(APPEND QV_LINK_LIBS qv_serial qv_records qv_screenkit)

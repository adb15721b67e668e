# The transfer engine and ZMODEM (see link/CMakeLists.txt).
list(APPEND QV_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/serial_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zm_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zm_receive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zm_send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zmodem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zmodem_transfers.cpp)
list(APPEND QV_LINK_LIBS qv_serial)

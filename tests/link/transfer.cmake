# Tests of the transfer engine and ZMODEM (see tests/link/CMakeLists.txt).
add_library(qv_link_test_line STATIC ${CMAKE_CURRENT_LIST_DIR}/memory_line.cpp)
target_link_libraries(qv_link_test_line PUBLIC qv_link)

qv_add_test(zm_frames_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/zm_frames_test.cpp
  LIBS qv_link qv_link_test_line)

qv_add_test(zmodem_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/zmodem_test.cpp
  LIBS qv_link qv_link_test_line)

qv_add_test(zmodem_transfers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zmodem_transfers_test.cpp
  LIBS qv_link)

# Over ptys joined by the line simulator.
if(TARGET qv_linesim)
  qv_add_test(zm_pty_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zm_pty_test.cpp
    LIBS qv_link qv_linesim)

  qv_add_test(qvzm_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/qvzm_test.cpp
    LIBS qv_linesim)
  if(TARGET qvzm)
    add_dependencies(qvzm_test qvzm linesim)
  endif()
else()
  message(STATUS "tests/link: the transfers over ptys need tools/linesim; not built")
endif()

# ZMODEM over the line simulator with faults, in virtual time, against our own sender and a
# streaming one.
if(TARGET qv_linesim)
  add_library(qv_link_test_peer STATIC ${CMAKE_CURRENT_LIST_DIR}/streaming_sender.cpp)
  target_link_libraries(qv_link_test_peer PUBLIC qv_link)
  qv_add_test(zm_line_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zm_line_test.cpp
    LIBS qv_link qv_linesim qv_link_test_peer)
endif()

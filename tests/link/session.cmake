# Tests of the session messages and the file offer (see tests/link/CMakeLists.txt). The two
# ends run in one process, each in a thread, on the line simulator.
qv_add_test(session_frame_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_frame_test.cpp
  LIBS qv_link)

if(TARGET qv_linesim)
  qv_add_test(session_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
    LIBS qv_link qv_linesim)
else()
  message(STATUS "tests/link: the session tests need tools/linesim; not built")
endif()

if(TARGET qv_linesim)
  qv_add_test(file_offer_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_offer_test.cpp
    LIBS qv_link qv_linesim)
endif()

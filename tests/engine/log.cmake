qv_add_test(activity_log_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity_log_test.cpp
  LIBS qv_engine)

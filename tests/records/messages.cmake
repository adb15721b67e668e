qv_add_test(status_texts_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/status_texts_test.cpp
  LIBS qv_records)

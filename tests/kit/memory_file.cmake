qv_add_test(memory_file_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/memory_file_test.cpp
  LIBS qv_kit)

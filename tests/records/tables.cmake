qv_add_test(db_tables_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/db_tables_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/record_layouts_test.cpp
  LIBS qv_records)

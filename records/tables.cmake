# The four database tables and their record layouts.
list(APPEND QV_RECORDS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/db_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_layouts.cpp)
list(APPEND QV_RECORDS_LIBS qv_database)

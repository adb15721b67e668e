# The application state, the settings file, the table operations and key rebuild, the record
# forms and the last-poll results.
qv_add_test(records_forms_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/table_operations_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/settings_file_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/record_copies_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/key_rebuild_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/record_forms_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/last_poll_test.cpp
  LIBS qv_records)
if(TARGET qv_screen_library)
  add_dependencies(records_forms_test qv_screen_library)
endif()

# The application state, the settings file, the table operations and key rebuild, the record
# forms and the last-poll results.
list(APPEND QV_RECORDS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_operations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_rebuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_copies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/last_poll.cpp)

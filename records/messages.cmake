# Status codes and their texts, the database status texts and the message table.
list(APPEND QV_RECORDS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/status_codes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/db_status_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_table.cpp)

# Status codes and their texts, the database status texts, the message table, and the message,
# yes/no and database-error boxes.
list(APPEND QV_RECORDS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/status_codes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/db_status_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/db_error_box.cpp)
list(APPEND QV_RECORDS_LIBS qv_screenkit)

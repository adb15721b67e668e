qv_add_test(status_texts_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/status_texts_test.cpp
  LIBS qv_records)
qv_add_test(message_boxes_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/message_boxes_test.cpp
  LIBS qv_records)
if(TARGET qv_screen_library)
  add_dependencies(message_boxes_test qv_screen_library)
endif()

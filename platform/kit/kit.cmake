# The screen kit proper: windows, forms and menus, event tables, regions, lists and help,
# time and text helpers.
list(APPEND QV_KIT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kit_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textarea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_view.cpp)

# The interactive run: the main menu, the maintenance forms and their key tables, the functions
# the screen library names and the validators (see ui/CMakeLists.txt).
list(APPEND QV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/editor_exits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/function_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interactive_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validators.cpp)

# Tests of the screen kit proper (windows, forms, menus, regions, event tables, helpers).
qv_add_test(kit_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_time_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/choice_list_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/textarea_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/virtual_form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_moments_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bad_arguments_test.cpp
  LIBS qv_kit)

# The end-to-end run of tools/kitdemo in tmux (skips itself when tmux or the demo is absent).
qv_add_test(kitdemo_tmux_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kitdemo_tmux_test.cpp LIBS)
if(TARGET qv_kitdemo)
  target_compile_definitions(kitdemo_tmux_test PRIVATE QV_KITDEMO_PATH="$<TARGET_FILE:qv_kitdemo>")
  add_dependencies(kitdemo_tmux_test qv_kitdemo)
endif()

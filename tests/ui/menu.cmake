# The interactive run on a memory screen: the function table, the validators, the editors and
# the run dialog on the real forms of the built screen library, driven by scripted keys.
qv_add_test(ui_menu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/binding_test.cpp ${CMAKE_CURRENT_LIST_DIR}/validators_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/editors_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp
  LIBS qv_ui qv_vvdc)
foreach(dep qv_screen_library qvdb)
  if(TARGET ${dep})
    add_dependencies(ui_menu_test ${dep})
  endif()
endforeach()

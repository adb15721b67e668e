# The engine state reads its forms from the built screen library.
if(TARGET qv_linesim)
  qv_add_test(engine_state_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_state_test.cpp
    LIBS qv_engine qv_linesim)
  if(TARGET qv_screen_library)
    add_dependencies(engine_state_test qv_screen_library)
  endif()
else()
  message(STATUS "tests/engine: the engine state tests need tools/linesim; not built")
endif()

# The activity run and store mode against scripted peers, over the line simulator; the tables
# are seeded by qvdb and the forms read from the built screen library.
if(TARGET qv_linesim AND TARGET qvdb)
  qv_add_test(activity_run_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity_run_test.cpp
    LIBS qv_engine qv_linesim)
  add_dependencies(activity_run_test qvdb)
  if(TARGET qv_screen_library)
    add_dependencies(activity_run_test qv_screen_library)
  endif()
else()
  message(STATUS "tests/engine: the run tests need tools/linesim and tools/qvdb; not built")
endif()

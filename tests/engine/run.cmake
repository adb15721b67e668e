# The activity run and store mode against scripted peers, over the line simulator; the tables
# are seeded by qvdb and the forms read from the built screen library.
if(TARGET qv_linesim AND TARGET qvdb)
  foreach(t activity_run_test store_mode_test)
    qv_add_test(${t}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp
      LIBS qv_engine qv_linesim)
    add_dependencies(${t} qvdb)
    if(TARGET qv_screen_library)
      add_dependencies(${t} qv_screen_library)
    endif()
  endforeach()
else()
  message(STATUS "tests/engine: the run tests need tools/linesim and tools/qvdb; not built")
endif()

# Start-up, the command line, the exit and the unattended runs (see ui/CMakeLists.txt).
list(APPEND QV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/exit_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interactive_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_up.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unattended_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unattended_screen.cpp)

# The engine state, its run copies and the status displays (see engine/CMakeLists.txt).
list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/engine_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_copies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_forms.cpp)

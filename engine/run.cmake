# The activity run at the hub and store mode, with the start-time wait and the identity word
# (see engine/CMakeLists.txt).
list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/activity_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity_word.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_mode.cpp)

# The activity log (see engine/CMakeLists.txt).
list(APPEND QV_ENGINE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity_log.cpp)

# The run dialog (see engine/CMakeLists.txt).
list(APPEND QV_ENGINE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_dialog.cpp)

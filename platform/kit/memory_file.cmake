# Keyword text files held in memory (help text and choice lists).
list(APPEND QV_KIT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_file.cpp)

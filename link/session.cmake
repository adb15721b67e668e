# Session messages and the file offer (see link/CMakeLists.txt).
list(APPEND QV_LINK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_offer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_stamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_frame.cpp)

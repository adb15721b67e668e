# tw, the keyboard-macro resident.
list(APPEND PCSHELL_SOURCES tw_programs.cpp)
list(APPEND PCSHELL_REGISTER add_tw)
list(APPEND PCSHELL_LIBS qv_tw)

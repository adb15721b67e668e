# kscscreen, its unloader, the file deleter and KSCDEMO, the client that calls the resident.
list(APPEND PCSHELL_SOURCES kscscreen_programs.cpp)
list(APPEND PCSHELL_REGISTER add_kscscreen_programs)
list(APPEND PCSHELL_LIBS qv_screenres qv_utils qv_ksc_client)

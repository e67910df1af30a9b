# Starting the updated program: the shell's "open" verb on Windows, a
# detached process (or xdg-open) on POSIX.
if(WIN32)
  add_library(platform_process STATIC ${CMAKE_CURRENT_LIST_DIR}/process_win32.cpp)
  # ShellExecuteW, and COM for the shell extensions it may hand the file to.
  target_link_libraries(platform_process PUBLIC platform_fs PRIVATE shell32 ole32)
else()
  add_library(platform_process STATIC ${CMAKE_CURRENT_LIST_DIR}/process_posix.cpp)
  target_link_libraries(platform_process PUBLIC platform_fs)
endif()
target_include_directories(platform_process PUBLIC ${PROJECT_SOURCE_DIR})

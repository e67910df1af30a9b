# Files, folders, clock, settings and the usable cores: the system's calls
# behind the Windows-shaped interface that the logger, the steps and the zip
# reader use, one file per system for each. The settings reader and the path
# rules are plain text work, the same everywhere.
if(WIN32)
  add_library(platform_fs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_entry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_system_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/durable_files_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_listing_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_lock_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clock_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cores_win32.cpp)
  # Everything it calls is kernel32's, which every program links.
else()
  add_library(platform_fs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_system_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/durable_files_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_lock_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clock_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cores_posix.cpp)
endif()
target_include_directories(platform_fs PUBLIC ${PROJECT_SOURCE_DIR})

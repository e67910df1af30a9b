# Files, folders, clock, settings and the usable cores: POSIX calls behind
# the Windows-shaped interface that the logger, the steps and the zip reader use.
add_library(platform_fs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cores_posix.cpp)
target_include_directories(platform_fs PUBLIC ${PROJECT_SOURCE_DIR})

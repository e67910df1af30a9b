# The update window and the About box on GTK 3, with the pictures built in.
velmora_require_module(GTK3 gtk+-3.0 libgtk-3-dev)
add_library(platform_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gtk_update_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_about_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_window_parts.cpp)
target_include_directories(platform_window PUBLIC ${PROJECT_SOURCE_DIR})
# velmora_res (res/) is an object library: its objects go into this archive,
# and gtk_window_parts.cpp calls its registration, so the linker keeps them.
target_link_libraries(platform_window PUBLIC PkgConfig::GTK3 PRIVATE velmora_res)

# The update window and the About box on GTK 3, with the pictures built in.
velmora_require_module(GTK3 gtk+-3.0 libgtk-3-dev)
add_library(platform_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/update_dialog_gtk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_box_gtk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_gtk.cpp)
target_include_directories(platform_window PUBLIC ${PROJECT_SOURCE_DIR})
# velmora_res (res/) is an object library: its objects go into this archive,
# and dialog_gtk.cpp calls its registration, so the linker keeps them.
target_link_libraries(platform_window PUBLIC PkgConfig::GTK3 PRIVATE velmora_res)

# The update window and the About box: Win32 dialogs on Windows, GTK 3 on
# Linux; both build their pictures in from res/ (velmora_res).
if(WIN32)
  add_library(platform_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/win32_update_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_about_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_bar_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_window_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_window_system.cpp)
  target_include_directories(platform_window PUBLIC ${PROJECT_SOURCE_DIR})
  # The compiled resource script has no symbol that code refers to, so an
  # archive member would be dropped: every program that links the window
  # links velmora_res's objects itself, dialogs and manifest included.
  target_link_libraries(platform_window
    PUBLIC user32 gdi32 comctl32
    INTERFACE $<TARGET_OBJECTS:velmora_res>)
  # Those objects are made before any program that gets them is linked.
  add_dependencies(platform_window velmora_res)
else()
  velmora_require_module(GTK3 gtk+-3.0 libgtk-3-dev)
  add_library(platform_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/gtk_update_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_about_box.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_window_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_window_system.cpp)
  target_include_directories(platform_window PUBLIC ${PROJECT_SOURCE_DIR})
  # velmora_res (res/) is an object library: its objects go into this archive,
  # and gtk_window_parts.cpp calls its registration, so the linker keeps them.
  target_link_libraries(platform_window PUBLIC PkgConfig::GTK3 velmora_texts PRIVATE velmora_res)
endif()

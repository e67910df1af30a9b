# The real update window (label gui): one suite of the window's contract
# for both systems over MakeUpdateWindow, each system's own look, menu and
# readers beside it; and the window layer's pure string rules (unit).
if(WIN32)
  # The Win32 dialogs under Wine, read back by control id. Wine needs either
  # an X display or its null graphics driver to make windows.
  add_library(velmora_window_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/win32_shown_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_window_driver.cpp)
  target_include_directories(velmora_window_testing PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(velmora_window_testing PUBLIC platform_window GTest::gtest)
  set(system_window_tests win32_window_menu_test.cpp)
elseif(NOT VELMORA_SANITIZE)
  # Under Xvfb; GTK is kept out of the sanitizer build.
  velmora_require_module(X11 x11 libx11-dev)
  # The display, the tools that drive it, and what the tests read back from
  # the real windows (never part of the program).
  add_library(velmora_window_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/x_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x_tools.cpp ${CMAKE_CURRENT_LIST_DIR}/shown_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gtk_window_driver.cpp)
  target_include_directories(velmora_window_testing PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(velmora_window_testing PUBLIC platform_window GTest::gtest PRIVATE PkgConfig::X11)
  set(system_window_tests gtk_window_menu_test.cpp gtk_window_accessible_test.cpp
                          gtk_window_watchdog_test.cpp)
endif()

if(TARGET velmora_window_testing)
  velmora_add_test(window_test SOURCES update_window_test.cpp update_window_look_test.cpp update_window_invoke_test.cpp ${system_window_tests}
    LIBS velmora_window_testing LABEL gui)
  if(NOT WIN32)
    # GTK's -pthread defines _REENTRANT, which the tests' shared headers were not made with.
    set_target_properties(window_test PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endif()
endif()

velmora_add_test(menu_label_test SOURCES menu_label_test.cpp)

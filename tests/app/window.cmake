# The real update window under Xvfb (label gui: GTK is kept out of the
# sanitizer build) and the window layer's pure string rules (unit).
if(NOT VELMORA_SANITIZE)
  velmora_require_module(X11 x11 libx11-dev)
  add_library(velmora_window_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/x_session.cpp ${CMAKE_CURRENT_LIST_DIR}/x_tools.cpp)
  target_include_directories(velmora_window_testing PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(velmora_window_testing PUBLIC platform_window GTest::gtest PRIVATE PkgConfig::X11)

  velmora_add_test(window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_menu_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_accessible_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_live_test.cpp
    LIBS velmora_window_testing velmora_app LABEL gui)
endif()

velmora_add_test(menu_label_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_label_test.cpp)

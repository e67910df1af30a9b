# The update's own handler on the real window (label gui), driven and read
# back by the window tests' tools (tests/platform).
if(WIN32)
  velmora_add_test(app_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_window_update_test.cpp
    LIBS velmora_window_testing velmora_app LABEL gui)
elseif(NOT VELMORA_SANITIZE)
  velmora_add_test(app_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_live_test.cpp
    LIBS velmora_window_testing velmora_app LABEL gui)
  # GTK's -pthread defines _REENTRANT, which the tests' shared headers were not made with.
  set_target_properties(app_window_test PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
endif()

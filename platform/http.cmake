# The HTTP layer over libcurl, with the system's error texts.
velmora_require_module(LIBCURL libcurl libcurl4-openssl-dev)
add_library(platform_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_curl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_curl_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_text.cpp)
target_include_directories(platform_http PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_http PRIVATE PkgConfig::LIBCURL)

# The HTTP transport: WinINet itself on Windows, libcurl elsewhere. The URL
# and request rules both keep, and the network error table, are plain logic,
# built (and tested) on both.
add_library(platform_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_errors.cpp)
target_include_directories(platform_http PUBLIC ${PROJECT_SOURCE_DIR})
if(WIN32)
  target_sources(platform_http PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/http_wininet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_wininet_async.cpp)
  target_link_libraries(platform_http PRIVATE wininet)
else()
  velmora_require_module(LIBCURL libcurl libcurl4-openssl-dev)
  target_sources(platform_http PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http_curl.cpp)
  target_link_libraries(platform_http PRIVATE PkgConfig::LIBCURL)
endif()

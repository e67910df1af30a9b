# The Windows resources of VelmoraUpdater.rc, compiled by windres. The icon
# and the logo are made at build time from the PNGs the GTK window shows.
enable_language(RC)
velmora_require_package(Python3 python3 COMPONENTS Interpreter)

set(VELMORA_RES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELMORA_RES_PICTURES icon_16.png icon_24.png icon_32.png icon_48.png icon_256.png logo.png)
list(TRANSFORM VELMORA_RES_PICTURES PREPEND ${VELMORA_RES_DIR}/)
set(VELMORA_RES_ICO ${CMAKE_CURRENT_BINARY_DIR}/VelmoraUpdater.ico)
set(VELMORA_RES_BMP ${CMAKE_CURRENT_BINARY_DIR}/logo.bmp)

add_custom_command(
  OUTPUT ${VELMORA_RES_ICO} ${VELMORA_RES_BMP}
  COMMAND Python3::Interpreter ${VELMORA_RES_DIR}/make_windows_images.py
          --source ${VELMORA_RES_DIR} --icon ${VELMORA_RES_ICO} --bitmap ${VELMORA_RES_BMP}
  DEPENDS ${VELMORA_RES_DIR}/make_windows_images.py ${VELMORA_RES_PICTURES}
  COMMENT "Converting the icon and the logo for the Windows resources"
  VERBATIM)

# The build does not look inside the script for the files it names.
set(VELMORA_RES_RC ${VELMORA_RES_DIR}/VelmoraUpdater.rc)
set_source_files_properties(${VELMORA_RES_RC} PROPERTIES OBJECT_DEPENDS
  "${VELMORA_RES_ICO};${VELMORA_RES_BMP};${VELMORA_RES_DIR}/VelmoraUpdater.manifest;${VELMORA_RES_DIR}/resource_ids.h;\
${VELMORA_RES_DIR}/dialog_texts.h")

# A resource object defines no symbol, so in an archive the linker would
# leave it out: a program gets it from $<TARGET_OBJECTS:velmora_res> on its
# own link line (platform_window passes that on to whoever links it).
add_library(velmora_res OBJECT ${VELMORA_RES_RC} ${VELMORA_RES_ICO} ${VELMORA_RES_BMP})
# windres finds the converted pictures in the build folder, the rest beside the script.
target_include_directories(velmora_res PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${VELMORA_RES_DIR})
# It takes preprocessor options only, not the compilers' warnings or sanitizers.
set_property(TARGET velmora_res PROPERTY COMPILE_OPTIONS "")

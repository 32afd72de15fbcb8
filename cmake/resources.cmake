# The library's strings and pages come from one file in the language pack format. On Windows it becomes a resource
# script for the DLL, beside the version resource; on Linux it is compiled into the library as it stands.

set(PAVLET_RESOURCES ${PROJECT_SOURCE_DIR}/src/resources/library.pack)
set(PAVLET_RESOURCES_OUT ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(PAVLET_RESOURCE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/pack_to_source.cmake)

if(WIN32)
  # The version resource leads the script, so that it is never empty.
  enable_language(RC)
  string(REPLACE "." "," PAVLET_VERSION_WORDS "${PROJECT_VERSION}.0")
  configure_file(${PROJECT_SOURCE_DIR}/src/resources/version.rc.in ${PAVLET_RESOURCES_OUT}/version.rc @ONLY)
  set(generated ${PAVLET_RESOURCES_OUT}/resources.rc)
  set(format rc)
else()
  set(generated ${PAVLET_RESOURCES_OUT}/built_in_resources.cpp)
  set(format cpp)
endif()
add_custom_command(
  OUTPUT ${generated}
  COMMAND ${CMAKE_COMMAND} -DPACK=${PAVLET_RESOURCES} -DOUTPUT=${generated} -DFORMAT=${format}
          -DPREFIX=${PAVLET_RESOURCES_OUT}/version.rc -P ${PAVLET_RESOURCE_SCRIPT}
  DEPENDS ${PAVLET_RESOURCES} ${PAVLET_RESOURCE_SCRIPT} ${PROJECT_SOURCE_DIR}/src/resources/version.rc.in
  COMMENT "Compiling the library's strings")
target_sources(pavlet PRIVATE ${generated})

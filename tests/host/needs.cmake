# The language-pack test installs a pack of its own: on Linux the pack file itself, on Windows a resource-only DLL
# compiled from it, beside the test program.
if(WIN32)
  set(pack ${CMAKE_CURRENT_SOURCE_DIR}/host/data/english.pack)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/host_pack/resources.rc)
  add_custom_command(
    OUTPUT ${script}
    COMMAND ${CMAKE_COMMAND} -DPACK=${pack} -DOUTPUT=${script} -DFORMAT=rc -P ${PROJECT_SOURCE_DIR}/cmake/pack_to_source.cmake
    DEPENDS ${pack} ${PROJECT_SOURCE_DIR}/cmake/pack_to_source.cmake)
  add_library(host_english_pack MODULE ${script})
  set_target_properties(host_english_pack PROPERTIES PREFIX "" LINKER_LANGUAGE CXX
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  add_dependencies(host_tests host_english_pack)
endif()

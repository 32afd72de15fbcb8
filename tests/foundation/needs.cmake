# The resource-string cache's tests read a module of their own: on Linux the language pack itself, on Windows a
# resource-only DLL compiled from it, beside the test program.
if(WIN32)
  set(pack ${CMAKE_CURRENT_SOURCE_DIR}/foundation/data/strings.pack)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/test_strings/resources.rc)
  add_custom_command(
    OUTPUT ${script}
    COMMAND ${CMAKE_COMMAND} -DPACK=${pack} -DOUTPUT=${script} -DFORMAT=rc -P ${PROJECT_SOURCE_DIR}/cmake/pack_to_source.cmake
    DEPENDS ${pack} ${PROJECT_SOURCE_DIR}/cmake/pack_to_source.cmake)
  add_library(test_strings MODULE ${script})
  set_target_properties(test_strings PROPERTIES PREFIX "" LINKER_LANGUAGE CXX
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  add_dependencies(foundation_tests test_strings)
endif()

# The stack-frame tests walk their own frames: their functions keep the frame pointer, and a call stays a call rather
# than a jump, with every compiler.
set_source_files_properties(foundation/diagnostics_test.cpp PROPERTIES
                            COMPILE_OPTIONS "-fno-omit-frame-pointer;-fno-optimize-sibling-calls")

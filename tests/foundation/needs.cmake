# The resource-string cache's tests read a module of their own: on Linux the language pack itself, on Windows a
# resource-only DLL compiled from it, beside the test program.
pavlet_add_test_pack(test_strings foundation/data/strings.pack foundation_tests)

# The stack-frame tests walk their own frames: their functions keep the frame pointer, and a call stays a call rather
# than a jump, with every compiler.
set_source_files_properties(foundation/diagnostics_test.cpp PROPERTIES
                            COMPILE_OPTIONS "-fno-omit-frame-pointer;-fno-optimize-sibling-calls")

# The language-pack test installs a pack of its own: on Linux the pack file itself, on Windows a resource-only DLL
# compiled from it, beside the test program.
pavlet_add_test_pack(host_english_pack host/data/english.pack host_tests)

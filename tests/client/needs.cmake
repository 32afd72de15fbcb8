# The example client's waits are tried with the example itself, when this build has it.
if(TARGET echo_client)
  target_compile_definitions(client_tests PRIVATE PAVLET_ECHO_CLIENT="$<TARGET_FILE:echo_client>")
  add_dependencies(client_tests echo_client)
endif()

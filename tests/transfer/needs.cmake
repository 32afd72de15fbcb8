# A download killed in the middle is played with the example host, when this build has it.
if(TARGET download)
  target_compile_definitions(transfer_tests PRIVATE PAVLET_DOWNLOAD_HOST="$<TARGET_FILE:download>")
  add_dependencies(transfer_tests download)
endif()

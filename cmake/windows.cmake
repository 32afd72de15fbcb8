# What pavlet.dll needs beyond its sources.

set_target_properties(pavlet PROPERTIES PREFIX "")
target_link_libraries(pavlet PUBLIC ws2_32 mswsock ole32 oleaut32 uuid PRIVATE bcrypt netapi32 odbc32 version)

# The programs in bin/ run as they are: the DLLs that they need lie beside them. The install puts them beside
# pavlet.dll too.
set(PAVLET_RUNTIME_DLLS)
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll zlib1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE ${path})
    file(COPY ${path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} FOLLOW_SYMLINK_CHAIN)
    list(APPEND PAVLET_RUNTIME_DLLS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  endif()
endforeach()

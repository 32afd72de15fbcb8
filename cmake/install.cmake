# What `cmake --install` puts in place: the headers, the versioned library, a CMake package (pavlet::pavlet) and a
# pkg-config file; on Windows also the compiler's runtime DLLs and zlib beside pavlet.dll.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS pavlet EXPORT pavletTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The Linux layer's headers stand in for the system's, so a Windows install leaves them out.
if(WIN32)
  install(FILES ${PAVLET_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/pavlet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} PATTERN posix EXCLUDE)
else()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/pavlet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/pavlet)
install(EXPORT pavletTargets NAMESPACE pavlet:: DESTINATION ${package_folder})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pavletConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/pavletConfig.cmake INSTALL_DESTINATION ${package_folder})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pavletConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pavletConfig.cmake ${PROJECT_BINARY_DIR}/pavletConfigVersion.cmake
        DESTINATION ${package_folder})

# The prefix is found from the file's own place, so that an install with `--prefix` or DESTDIR stays usable.
set(pc_folder ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${pc_folder})
  set(PAVLET_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up /root/${pc_folder} /root)
  string(REGEX REPLACE "/$" "" up ${up})
  set(PAVLET_PC_PREFIX "\${pcfiledir}/${up}")
endif()
# A Windows host links the system libraries that the public headers call; those that only the DLL calls stay inside.
if(WIN32)
  set(PAVLET_PC_LIBS " -lws2_32 -lmswsock -lole32 -loleaut32 -luuid")
  set(PAVLET_PC_LIBS_PRIVATE "")
else()
  set(PAVLET_PC_LIBS "")
  set(PAVLET_PC_LIBS_PRIVATE "-lpthread")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/pavlet.pc.in ${PROJECT_BINARY_DIR}/pavlet.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pavlet.pc DESTINATION ${pc_folder})

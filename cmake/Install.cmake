# cmake --install: what a host team receives. A host writes
#   find_package(ZelkClient CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE ZelkClient::ZelkClient)
#
# The product: the library, its public headers and the package. With it, for development and
# for hosts that drive them (the consumer test, zelk-host), the stand-ins of what lies outside the
# library: the COM runtime (off Windows), the platform library and the two servers.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ZelkClient)
set(ZELK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelkClient)

if(NOT WIN32)
  # The installed libraries and the tools find each other in their own folders.
  foreach(target ZelkClient ZelkWin32 ZelkKelvoDevService ZelkTrackingServerStandIn ZelkMessagingServerStandIn)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endforeach()
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(zelk-host zelk-table PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# The public headers, each self-contained (the packaging test compiles each one alone), are the
# file sets of the installed targets, by the path a host includes them with: the library's own,
# what they include (the outside's declarations, the platform's), and what a host needs to drive
# the stand-ins. Public headers include nothing else of ours.
install(TARGETS ZelkClient ZelkClientInterfaces ZelkWin32 ZelkKelvoDevService
  EXPORT ZelkClientTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
# The servers' headers are included by their own names, from folders of their own.
foreach(server TrackingServer MessagingServer)
  install(TARGETS Zelk${server}StandIn
    EXPORT ZelkClientTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${ZELK_INSTALL_INCLUDEDIR}/StandIns/${server})
endforeach()
# What the servers' headers share; the servers link it privately, so it is no part of the package.
install(TARGETS zelk_server_objects FILE_SET HEADERS DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
# zelk-host plays sessions from the prefix (the example table goes beside it, where it looks);
# zelk-table checks a host's table in its CI. Both are in the package (ZelkClient::zelk-table for
# a host's add_test).
install(TARGETS zelk-host zelk-table EXPORT ZelkClientTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES examples/ZelkActionTable.json DESTINATION ${CMAKE_INSTALL_BINDIR})
# The servers' interfaces for server authors, and on Windows the type library that marshals them.
get_target_property(servers_idl ZelkClientInterfaces ZELK_SERVERS_IDL)
install(FILES ${servers_idl} DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
if(WIN32)
  get_target_property(servers_tlb ZelkClientInterfaces ZELK_SERVERS_TLB)
  install(FILES ${servers_tlb} DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The recording servers a build agent registers in place of the real ones (their test builds
  # stay in the build).
  install(TARGETS ZelkTrackingRecorderDll ZelkMessagingRecorderDll ZelkTrackingRecorderExe
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(ZELK_RUNTIME_DLLS)
  # The shared C++ runtime the DLLs were linked with, beside them.
  install(FILES ${ZELK_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT ZelkClientTargets NAMESPACE ZelkClient:: DESTINATION ${ZELK_INSTALL_CMAKEDIR})
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # A host team cross-builds with the toolchain the package was built with: it and the prefix in
  # CMAKE_PREFIX_PATH are all its configure step needs.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake DESTINATION ${ZELK_INSTALL_CMAKEDIR})
endif()
if(NOT WIN32)
  # For hosts built without CMake (a C host and cc): the library, and the recording tracking
  # server that a host registers where no tracking server is installed. The prefix is found from
  # where the file lies, so the prefix may move.
  file(RELATIVE_PATH ZELK_PKGCONFIG_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" ZELK_PKGCONFIG_TO_PREFIX "${ZELK_PKGCONFIG_TO_PREFIX}")
  foreach(pc zelkclient zelkclient-tracking-standin)
    configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endif()
configure_package_config_file(cmake/ZelkClientConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelkClientConfig.cmake
  INSTALL_DESTINATION ${ZELK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelkClientConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZelkClientConfig.cmake
  ${PROJECT_BINARY_DIR}/ZelkClientConfigVersion.cmake
  DESTINATION ${ZELK_INSTALL_CMAKEDIR})

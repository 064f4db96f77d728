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

# The public headers, each self-contained (the packaging test compiles each one alone), by the
# path a host includes them with: the library's own (ZELK_LIBRARY_PUBLIC_HEADERS, listed with the
# library) and what they include. Public headers include nothing else of ours.
set(ZELK_PUBLIC_HEADERS "")
foreach(header IN LISTS ZELK_LIBRARY_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  list(APPEND ZELK_PUBLIC_HEADERS ${name}=source/Components/${header})
endforeach()
list(APPEND ZELK_PUBLIC_HEADERS
  IMessagingServer.h=source/Components/ZelkClient/interfaces/IMessagingServer.h
  kelvo/Any.h=source/Components/ZelkClient/interfaces/kelvo/Any.h
  kelvo/IProductBasicInformation.h=source/Components/ZelkClient/interfaces/kelvo/IProductBasicInformation.h
  kelvo/KelvoApi.h=source/Components/ZelkClient/interfaces/kelvo/KelvoApi.h
  Platform/Win32/Export.h=source/Platform/Win32/Export.h
  # The messaging classes are COM objects: their headers need the platform's COM declarations.
  Platform/Win32/Win32.h=source/Platform/Win32/Win32.h
  Platform/Win32/ComPtr.h=source/Platform/Win32/ComPtr.h
  Platform/Win32/UniqueAny.h=source/Platform/Win32/UniqueAny.h
  Platform/Win32/UniqueBstr.h=source/Platform/Win32/UniqueBstr.h
  Platform/Win32/ScopedComInit.h=source/Platform/Win32/ScopedComInit.h)
if(NOT WIN32)
  # Off Windows, Win32.h declares COM through our stand-in.
  list(APPEND ZELK_PUBLIC_HEADERS
    Platform/Win32/StandIn/Win32StandIn.h=source/Platform/Win32/StandIn/Win32StandIn.h
    Platform/Win32/StandIn/ComError.h=source/Platform/Win32/StandIn/ComError.h)
endif()

# What a host needs to drive the stand-ins: the rest of the platform library's declarations,
# its stand-in's controls, and the two servers' recording stand-ins.
set(ZELK_STANDIN_HEADERS
  ITrackingServer.h=source/Components/ZelkClient/interfaces/ITrackingServer.h
  kelvo/Kelvo.h=source/Components/ZelkClient/interfaces/kelvo/Kelvo.h
  kelvo/BehaviorConfig.h=source/Components/ZelkClient/interfaces/kelvo/BehaviorConfig.h
  kelvo/DebugMode.h=source/Components/ZelkClient/interfaces/kelvo/DebugMode.h
  kelvo/FileSystem.h=source/Components/ZelkClient/interfaces/kelvo/FileSystem.h
  kelvo/LogManager.h=source/Components/ZelkClient/interfaces/kelvo/LogManager.h
  kelvo/StringUtil.h=source/Components/ZelkClient/interfaces/kelvo/StringUtil.h
  StandIns/KelvoDevService/KelvoStandIn.h=source/StandIns/KelvoDevService/KelvoStandIn.h
  StandIns/Common/RecordedArg.h=source/StandIns/Common/RecordedArg.h
  StandIns/TrackingServer/TrackingServerStandIn.h=source/StandIns/TrackingServer/TrackingServerStandIn.h
  StandIns/MessagingServer/MessagingServerStandIn.h=source/StandIns/MessagingServer/MessagingServerStandIn.h)

foreach(entry IN LISTS ZELK_PUBLIC_HEADERS ZELK_STANDIN_HEADERS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 installed)
  list(GET parts 1 source)
  get_filename_component(folder "${ZELK_INSTALL_INCLUDEDIR}/${installed}" DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${source} DESTINATION ${folder})
endforeach()

set(ZELK_INSTALLED_LIBRARIES ZelkClient ZelkClientInterfaces Win32 KelvoDevService TrackingServerStandIn MessagingServerStandIn)
foreach(target IN LISTS ZELK_INSTALLED_LIBRARIES)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${ZELK_INSTALL_INCLUDEDIR}>)
endforeach()
# The server stand-ins' headers are included by their own names.
target_include_directories(TrackingServerStandIn INTERFACE
  $<INSTALL_INTERFACE:${ZELK_INSTALL_INCLUDEDIR}/StandIns/TrackingServer>)
target_include_directories(MessagingServerStandIn INTERFACE
  $<INSTALL_INTERFACE:${ZELK_INSTALL_INCLUDEDIR}/StandIns/MessagingServer>)
if(NOT WIN32)
  # The installed libraries and the tools find each other in their own folders.
  foreach(target ZelkClient Win32 KelvoDevService TrackingServerStandIn MessagingServerStandIn)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endforeach()
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(zelk-host zelk-table PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

install(TARGETS ${ZELK_INSTALLED_LIBRARIES}
  EXPORT ZelkClientTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# zelk-host plays sessions from the prefix (the example table goes beside it, where it looks);
# zelk-table checks a host's table in its CI.
install(TARGETS zelk-host zelk-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES examples/ZelkActionTable.json DESTINATION ${CMAKE_INSTALL_BINDIR})
# The servers' interfaces for server authors, and on Windows the type library that marshals them.
install(FILES ${ZELK_SERVERS_IDL} DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${ZELK_SERVERS_TLB} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(ZELK_RUNTIME_DLLS)
  # The shared C++ runtime the DLLs were linked with, beside them.
  install(FILES ${ZELK_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT ZelkClientTargets NAMESPACE ZelkClient:: DESTINATION ${ZELK_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/ZelkClientConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZelkClientConfig.cmake
  INSTALL_DESTINATION ${ZELK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZelkClientConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZelkClientConfig.cmake
  ${PROJECT_BINARY_DIR}/ZelkClientConfigVersion.cmake
  DESTINATION ${ZELK_INSTALL_CMAKEDIR})

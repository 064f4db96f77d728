# cmake --install: what a host team receives. A host writes
#   find_package(ZelkClient CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE ZelkClient::ZelkClient)
# and includes <ZelkClient/ZelkClientUtil.h>.
#
# The product: the library, its public headers, the platform library it calls (the stand-in of
# the host's own, which the library needs at run time) and the package. Besides it, the
# component StandIns (find_package(ZelkClient COMPONENTS StandIns)), for development and for
# hosts on a machine without the outside systems: the two servers' stand-ins, with an export
# set and a pkg-config file of their own.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ZelkClient)
set(ZELK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelkClient)
set(ZELK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/ZelkClient)

if(NOT WIN32)
  # The installed libraries and the tools find each other in their own folders.
  foreach(target ZelkClient ZelkWin32 ZelkKelvoDevService ZelkTrackingServerStandIn ZelkMessagingServerStandIn)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endforeach()
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(zelk-host zelk-table PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# The public headers, each self-contained (the packaging test compiles each one alone), are the
# file sets of the installed targets, installed under include/ZelkClient by the path the build
# includes them with: the library's own, what they include (the outside's declarations, the
# platform's), and what a host needs to drive the stand-ins. Public headers include nothing else
# of ours. A host includes them as <ZelkClient/...>, with the prefix's include/ alone on its
# path (the package's config and pkg-config files say so).
install(TARGETS ZelkClient ZelkClientInterfaces ZelkWin32 ZelkKelvoDevService
  EXPORT ZelkClientTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
# The servers' stand-ins, the component StandIns, each with its headers in a folder of its own
# (<ZelkClient/StandIns/TrackingServer/...>).
foreach(server TrackingServer MessagingServer)
  install(TARGETS Zelk${server}StandIn
    EXPORT ZelkClientStandInsTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${ZELK_INSTALL_INCLUDEDIR}/StandIns/${server})
endforeach()
# What the servers' headers share; the servers link it privately, so it is no target of the
# package.
install(TARGETS zelk_server_objects FILE_SET HEADERS DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
# In the source tree the headers include each other by their names on the build's include path
# ("kelvo/Any.h", "Platform/Win32/Win32.h"); installed, each include of ours is rewritten to the
# path from the including file's own folder, so that nothing but include/ need be on a host's path.
install(CODE "set(ZELK_HEADERS_ROOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZELK_INSTALL_INCLUDEDIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/RelativeIncludes.cmake\")")
# zelk-host plays sessions from the prefix; zelk-table checks a host's table in its CI. Both are
# in the package (ZelkClient::zelk-table for a host's add_test). The example table and sessions
# are data, in share/ZelkClient/examples (zelk-host --table-dir names the table's folder).
install(TARGETS zelk-host zelk-table EXPORT ZelkClientTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY examples/ DESTINATION ${ZELK_INSTALL_DATADIR}/examples)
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
  # The shared C++ runtime the DLLs were linked with, beside them. The package makes each a
  # target (its config file), which the DLLs' targets carry, so that a host's
  # $<TARGET_RUNTIME_DLLS:app> names them with the DLLs that need them.
  install(FILES ${ZELK_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Each as DLL=import library, the toolchain's own through which a program links it (which the
  # compiler names; libgcc_s_seh-1.dll's is libgcc_s.a): the DLL itself would be a second
  # definition of what that import library defines.
  set(ZELK_RUNTIME_DLL_IMPLIBS "")
  foreach(runtime_dll IN LISTS ZELK_RUNTIME_DLLS)
    get_filename_component(name ${runtime_dll} NAME)
    string(REGEX REPLACE "(_seh)?-[0-9]+\\.dll$" "" base ${name})
    set(implib ${base}.dll.a)
    if(base STREQUAL "libgcc_s")
      set(implib ${base}.a)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${implib}
      OUTPUT_VARIABLE implib_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${implib_path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${implib}, the import library of ${name}")
    endif()
    list(APPEND ZELK_RUNTIME_DLL_IMPLIBS ${name}=${implib})
  endforeach()
  foreach(target ZelkClient ZelkKelvoDevService ZelkTrackingServerStandIn ZelkMessagingServerStandIn)
    target_link_libraries(${target} INTERFACE $<INSTALL_INTERFACE:ZelkClient::MinGWRuntime>)
  endforeach()
endif()

install(EXPORT ZelkClientTargets NAMESPACE ZelkClient:: DESTINATION ${ZELK_INSTALL_CMAKEDIR})
install(EXPORT ZelkClientStandInsTargets NAMESPACE ZelkClient:: DESTINATION ${ZELK_INSTALL_CMAKEDIR})
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # A host team cross-builds with the toolchain the package was built with: it and the prefix in
  # CMAKE_PREFIX_PATH are all its configure step needs.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake DESTINATION ${ZELK_INSTALL_CMAKEDIR})
endif()
if(NOT WIN32)
  # For hosts built without CMake (a C or C++ host and cc): zelkclient.pc, the product (the
  # library and what its headers declare: the platform library, and COM through
  # Platform/Win32/Win32.h), and zelkclient-standins.pc, the servers' stand-ins, which a host
  # registers where no tracking server is installed. The prefix is found from where the file
  # lies, so the prefix may move.
  file(RELATIVE_PATH ZELK_PKGCONFIG_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" ZELK_PKGCONFIG_TO_PREFIX "${ZELK_PKGCONFIG_TO_PREFIX}")
  foreach(pc zelkclient zelkclient-standins)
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

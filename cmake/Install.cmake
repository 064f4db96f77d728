# cmake --install: the library, what it links against here (the Win32 stand-in off Windows, the
# platform-library stand-in), the public headers and a CMake package, so that a host writes
#   find_package(ZelkClient CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE ZelkClient::ZelkClient)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZELK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ZelkClient)
set(ZELK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelkClient)

foreach(target ZelkClient Win32 KelvoDevService)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${ZELK_INSTALL_INCLUDEDIR}>)
  if(NOT WIN32)
    # The installed libraries find each other in their own folder.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()

install(TARGETS ZelkClient Win32 KelvoDevService
  EXPORT ZelkClientTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Headers keep the paths they are included by.
install(DIRECTORY source/Platform/Win32/ DESTINATION ${ZELK_INSTALL_INCLUDEDIR}/Platform/Win32
  FILES_MATCHING PATTERN "*.h")
install(DIRECTORY source/Components/ZelkClient/interfaces/ DESTINATION ${ZELK_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES
  source/Components/ZelkClient/ZelkClientUtil.h
  source/Components/ZelkClient/ZelkClientExport.h
  source/Components/ZelkClient/action_table/ActionTable.h
  DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
install(FILES source/Components/Messaging/CSink.h source/Components/Messaging/MORVCom.h
  DESTINATION ${ZELK_INSTALL_INCLUDEDIR})
install(FILES source/StandIns/KelvoDevService/KelvoStandIn.h
  DESTINATION ${ZELK_INSTALL_INCLUDEDIR}/StandIns/KelvoDevService)

install(EXPORT ZelkClientTargets NAMESPACE ZelkClient:: DESTINATION ${ZELK_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/ZelkClientConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZelkClientConfig.cmake
  INSTALL_DESTINATION ${ZELK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZelkClientConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ZelkClientConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZelkClientConfigVersion.cmake
  DESTINATION ${ZELK_INSTALL_CMAKEDIR})

# zelk-table, which a host's CI runs on its table; it finds the libraries beside it in lib/.
if(NOT WIN32)
  set_target_properties(zelk-table PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS zelk-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

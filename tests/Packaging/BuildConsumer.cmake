# Installs the build into a fresh prefix, then configures, builds and runs a host project that
# knows only that prefix, and plays the installed example session with the installed zelk-host.
# -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR=, and either -DCXX_COMPILER= (a native
# build) or -DEMULATOR= (a cross build for Windows).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix ${WORK_DIR}/prefix)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_PREFIX_PATH=${prefix})
if(EMULATOR)
  # As a host cross-builds: the package's toolchain file and the prefix. The programs run with
  # the DLLs the build copied beside them, and no other folder on their path.
  set(toolchain ${prefix}/lib/cmake/ZelkClient/mingw-w64-x86_64.cmake)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${toolchain})
  set(run ${CMAKE_COMMAND} -E env --unset=WINEPATH ${EMULATOR} ${WORK_DIR}/build/consumer.exe)
  set(run_c ${CMAKE_COMMAND} -E env --unset=WINEPATH ${EMULATOR} ${WORK_DIR}/build/c_consumer.exe)
  set(host ${EMULATOR} ${prefix}/bin/zelk-host.exe)
else()
  list(APPEND configure -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
  set(run ${WORK_DIR}/build/consumer)
  set(run_c ${WORK_DIR}/build/c_consumer)
  set(host ${prefix}/bin/zelk-host)
endif()
foreach(step
    "${CMAKE_COMMAND};--install;${BUILD_DIR};--prefix;${prefix}"
    "${configure}"
    "${CMAKE_COMMAND};--build;${WORK_DIR}/build"
    "${run}"
    "${run_c}")
  execute_process(COMMAND ${step} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "step failed (${result}): ${step}\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${out}")

# A CMake older than the file sets need is refused by the package with a reason, not left to
# find it without its headers.
file(WRITE ${WORK_DIR}/old-cmake.cmake "set(CMAKE_VERSION 3.22.6)
include(${prefix}/lib/cmake/ZelkClient/ZelkClientConfig.cmake)
if(NOT DEFINED ZelkClient_FOUND OR ZelkClient_FOUND OR NOT ZelkClient_NOT_FOUND_MESSAGE MATCHES \"CMake 3.23 or newer\")
  message(FATAL_ERROR \"found: \${ZelkClient_FOUND}, message: \${ZelkClient_NOT_FOUND_MESSAGE}\")
endif()
")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK_DIR}/old-cmake.cmake RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the package did not refuse CMake 3.22:\n${err}")
endif()

if(EMULATOR)
  # Configured natively, the Windows package is not found, and the reason names the toolchain
  # file to cross-build with.
  file(WRITE ${WORK_DIR}/native/CMakeLists.txt "cmake_minimum_required(VERSION 3.23)
project(NativeHost LANGUAGES NONE)
find_package(ZelkClient CONFIG REQUIRED)
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/native -B ${WORK_DIR}/native/build -DCMAKE_PREFIX_PATH=${prefix}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
  string(FIND "${said}" "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" named)
  if(result EQUAL 0 OR named EQUAL -1)
    message(FATAL_ERROR "a native build of the Windows package (${result}) was not told of ${toolchain}:\n${out}\n${err}")
  endif()
endif()

# zelk-host runs from the prefix as installed: its libraries beside it or in lib/, the example
# session and table from share/ZelkClient.
set(examples ${prefix}/share/ZelkClient/examples)
execute_process(COMMAND ${host} --json --product-type FamilyEditor --log-dir ${WORK_DIR}/logs --table-dir ${examples}
    ${examples}/session.jsonl
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "\"call\":\"LogEvent\"")
  message(FATAL_ERROR "the installed zelk-host failed (${result}):\n${out}\n${err}")
endif()
message(STATUS "the installed zelk-host played its example session")

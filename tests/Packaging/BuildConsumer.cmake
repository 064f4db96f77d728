# Installs the build into a fresh prefix, then configures, builds and runs a host project that
# knows only that prefix, and plays SESSION with the installed zelk-host. -DBUILD_DIR=
# -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -DSESSION=, and either -DCXX_COMPILER= (a native
# build) or -DTOOLCHAIN_FILE= -DEMULATOR= (a cross build).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix ${WORK_DIR}/prefix)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN_FILE)
  # The toolchain looks for packages only under its find roots; the prefix becomes one.
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DZELK_MINGW_DEPS_PREFIX=${prefix})
  # The DLLs stay in the prefix's bin folder, found there as on a host's PATH.
  set(run ${CMAKE_COMMAND} -E env "WINEPATH=Z:${prefix}/bin" ${EMULATOR} ${WORK_DIR}/build/consumer.exe)
  set(run_c ${CMAKE_COMMAND} -E env "WINEPATH=Z:${prefix}/bin" ${EMULATOR} ${WORK_DIR}/build/c_consumer.exe)
  set(host ${EMULATOR} ${prefix}/bin/zelk-host.exe)
else()
  list(APPEND configure -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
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

# zelk-host runs from the prefix as installed: its libraries and its table beside it.
execute_process(COMMAND ${host} --json --product-type FamilyEditor --log-dir ${WORK_DIR}/logs ${SESSION}
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "\"call\":\"LogEvent\"")
  message(FATAL_ERROR "the installed zelk-host failed (${result}):\n${out}\n${err}")
endif()
message(STATUS "the installed zelk-host played ${SESSION}")

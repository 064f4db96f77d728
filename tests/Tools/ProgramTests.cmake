# zelk_add_program_test(<name> PROGRAM <target> EXIT <status> [ARGS <arguments...>] [INPUT <file>]
#   [OUTPUT_TO <file>] [STDOUT <regexes...>] [STDERR <regex>] [JSON_LINES])
# Runs a program of the build as a user runs it (through the emulator in a cross build).
function(zelk_add_program_test name)
  cmake_parse_arguments(ARG "JSON_LINES" "PROGRAM;EXIT;INPUT;OUTPUT_TO;STDERR" "ARGS;STDOUT" ${ARGN})
  set(options)
  foreach(key INPUT OUTPUT_TO)
    if(ARG_${key})
      list(APPEND options "-D${key}=${ARG_${key}}")
    endif()
  endforeach()
  if(DEFINED ARG_STDERR)
    list(APPEND options "-DEXPECT_STDERR=${ARG_STDERR}")
  endif()
  set(args "${ARG_ARGS}")
  set(stdout "${ARG_STDOUT}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:${ARG_PROGRAM}>
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      "-DARGS=${args}"
      "-DEXPECT_STDOUT=${stdout}"
      -DEXPECT_EXIT=${ARG_EXIT}
      -DJSON_LINES=${ARG_JSON_LINES}
      -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/${name}
      ${options}
      -P ${PROJECT_SOURCE_DIR}/tests/Tools/RunProgram.cmake)
  if(WIN32)
    # The programs register the servers' ProgIDs in the machine's registry, like the test
    # programs (zelk_add_test): never at the same time as them.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK zelk_registry)
  endif()
endfunction()

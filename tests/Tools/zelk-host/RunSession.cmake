# Plays one example session with zelk-host --json and compares what it prints, with the process
# id taken out, with the expected lines. Both builds compare against the same file. The exit
# status must be 1 exactly when an expected line reports an error. The expected lines name the
# maintainers' addresses as @ZELK_MAINTAINER_CONTACT_1@ and @ZELK_MAINTAINER_CONTACT_2@, the
# build's settings.
# -DPROGRAM= -DEMULATOR= (may be empty) -DSCRIPT= -DEXPECTED= -DWORKDIR=
# -DZELK_MAINTAINER_CONTACT_1= -DZELK_MAINTAINER_CONTACT_2=
if(NOT EXISTS "${EXPECTED}")
  message(FATAL_ERROR "${SCRIPT} has no expected output: write ${EXPECTED}")
endif()
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
set(command ${PROGRAM} --json --product-type FamilyEditor --log-dir zelk-host-logs ${SCRIPT})
if(EMULATOR)
  list(PREPEND command ${EMULATOR})
endif()
# Into a file, as a user keeps it (the C runtime's text mode shows there), and with no CR:
# zelk-host writes LF on Windows too, as the recording servers do.
execute_process(COMMAND ${command}
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_FILE "${WORKDIR}/output.jsonl"
  ERROR_VARIABLE errors
  RESULT_VARIABLE exitCode)
file(READ "${WORKDIR}/output.jsonl" output)
# file(READ) reads a CR LF as LF: the bytes tell.
file(READ "${WORKDIR}/output.jsonl" bytes HEX)
if(bytes MATCHES "^(..)*0d")
  message(FATAL_ERROR "zelk-host wrote a carriage return: its lines must end in LF alone")
endif()
string(REGEX REPLACE "wobry\\.[0-9]+\\." "wobry.PID." output "${output}")
file(READ "${EXPECTED}" expected)
string(CONFIGURE "${expected}" expected @ONLY)
set(expectedExit 0)
if(expected MATCHES "(^|\n){\"error\":")
  set(expectedExit 1)
endif()
if(NOT exitCode STREQUAL expectedExit)
  message(FATAL_ERROR "zelk-host exited with ${exitCode}, expected ${expectedExit}\n${errors}")
endif()
if(NOT output STREQUAL expected)
  file(WRITE "${WORKDIR}/actual.jsonl" "${output}")
  message(FATAL_ERROR "zelk-host printed other lines than ${EXPECTED}; they are in ${WORKDIR}/actual.jsonl:\n${output}")
endif()

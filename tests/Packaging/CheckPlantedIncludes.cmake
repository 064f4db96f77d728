# The include-floor check on a small tree with includes planted in it (floors/): it must fail and
# name exactly the includes listed in floors/expected.txt. -DCHECK=<CheckIncludeFloors.cmake>
# -DFIXTURE=<the floors/ folder>
cmake_minimum_required(VERSION 3.23)
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${FIXTURE}/manifest.cmake -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "source/[^\n]*" refused "${err}")
file(STRINGS ${FIXTURE}/expected.txt expected)
if(result EQUAL 0 OR NOT refused STREQUAL expected)
  list(JOIN expected "\n  " expected_text)
  message(FATAL_ERROR "expected the check to refuse exactly:\n  ${expected_text}\nit exited ${result}:\n${out}${err}")
endif()

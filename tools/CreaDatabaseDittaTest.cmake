# Runs tavo-crea-ditta twice on the same file: the first run creates the
# database, the second must refuse.
file(REMOVE "${OUT}")
execute_process(COMMAND "${TOOL}" "${OUT}" RESULT_VARIABLE first)
if(NOT first EQUAL 0 OR NOT EXISTS "${OUT}")
  message(FATAL_ERROR "the database was not created (${first})")
endif()
file(SIZE "${OUT}" size)
execute_process(COMMAND "${TOOL}" "${OUT}" RESULT_VARIABLE second)
file(SIZE "${OUT}" after)
if(second EQUAL 0 OR NOT size EQUAL after)
  message(FATAL_ERROR "an existing database was touched")
endif()
file(REMOVE "${OUT}")

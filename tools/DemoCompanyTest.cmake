# Builds the DEMO company from demo/ditta and runs the company initialisation
# on it: both steps must succeed and the initialisation must show no message.
get_filename_component(dir "${OUT}" DIRECTORY)
get_filename_component(base "${OUT}" NAME_WE)
set(counters "${dir}/${base}.contatori.sqlite")
file(REMOVE "${OUT}" "${counters}")
execute_process(COMMAND "${CREA}" --dati "${DATA}" "${OUT}" RESULT_VARIABLE created)
if(NOT created EQUAL 0)
  message(FATAL_ERROR "the demo company was not created (${created})")
endif()
execute_process(COMMAND "${INIT}" --ditta DEMO --data 15/06/2026 "${OUT}"
                RESULT_VARIABLE initialised OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${OUT}" "${counters}")
if(NOT initialised EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "the demo company did not initialise cleanly (${initialised}): ${err}")
endif()
if(NOT out MATCHES "Ditta DEMO inizializzata: Ferramenta Demo S.r.l., esercizio 2026.")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()

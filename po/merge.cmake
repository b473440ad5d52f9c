# Brings every <lang>.po in PO_DIR up to date with POT (new texts empty, gone texts kept as obsolete).
file(GLOB _po_files ${PO_DIR}/*.po)
foreach(_po ${_po_files})
  execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --previous ${_po} ${POT} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "msgmerge failed on ${_po}")
  endif()
endforeach()

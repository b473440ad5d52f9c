# Extracts the texts the sources mark now and compares them with po/.
set(_pot ${WORK}/extracted.pot)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DFOLDERS=${FOLDERS} -DXGETTEXT=${XGETTEXT}
                        -DVERSION=${VERSION} -DOUT=${_pot} -P ${SOURCE_DIR}/po/extract.cmake
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "extraction failed")
endif()
set(_failed FALSE)
macro(expect what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(SEND_ERROR "${what}:\n${_out}")
    set(_failed TRUE)
  endif()
endmacro()
set(_po ${SOURCE_DIR}/po)
expect("texts without English in po/en.po (cmake --build build --target update-po, then write them)"
       ${MSGCMP} ${_po}/en.po ${_pot})
expect("po/en.po holds texts the sources no longer mark (update-po drops them)"
       ${MSGCMP} --use-untranslated ${_pot} ${_po}/en.po)
expect("po/Reelshelf.pot is out of date (cmake --build build --target pot)"
       ${MSGCMP} --use-untranslated ${_po}/Reelshelf.pot ${_pot})
expect("po/Reelshelf.pot lists texts the sources no longer mark (cmake --build build --target pot)"
       ${MSGCMP} --use-untranslated ${_pot} ${_po}/Reelshelf.pot)
file(GLOB _po_files ${_po}/*.po)
foreach(_file ${_po_files})
  expect("${_file} does not compile" ${MSGFMT} --check -o /dev/null ${_file})
endforeach()
if(_failed)
  message(FATAL_ERROR "the message catalogues do not match the sources")
endif()

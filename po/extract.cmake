# Extracts the marked texts of the sources under FOLDERS (in SOURCE_DIR, separated by commas) into OUT.
# The same keywords as wx's own: _(), wxPLURAL, wxTRANSLATE and the context forms.
set(_files)
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
foreach(_dir ${FOLDERS})
  file(GLOB_RECURSE _found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${_dir}/*.cpp ${SOURCE_DIR}/${_dir}/*.h)
  list(APPEND _files ${_found})
endforeach()
list(SORT _files)
string(REPLACE ";" "\n" _list "${_files}")
file(WRITE ${OUT}.files "${_list}\n")
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --sort-by-file
          --keyword=_ --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE --keyword=wxGETTEXT_IN_CONTEXT:1c,2
          --keyword=wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3 --package-name=Reelshelf --package-version=${VERSION}
          --directory=${SOURCE_DIR} --files-from=${OUT}.files -o ${OUT}
  RESULT_VARIABLE _rc)
file(REMOVE ${OUT}.files)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed (${_rc})")
endif()

# Writes the bytes of IN as a C++ array into OUT (the built-in English catalogue).
file(READ ${IN} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUT}.tmp
"// Generated from en.po at build time.\n#include <cstddef>\n
namespace messages\n{\nextern const unsigned char kEnglishCatalogue[];\nextern const std::size_t kEnglishCatalogueSize;\n
const unsigned char kEnglishCatalogue[] = {\n${_bytes}\n};\nconst std::size_t kEnglishCatalogueSize = ${_size};\n}\n")
file(RENAME ${OUT}.tmp ${OUT})

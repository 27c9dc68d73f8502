# cmake -DINPUT=fr.mo -DOUTPUT=catalogue_fr.cpp -DNAME=Fr -P embed_catalogue.cmake
# Writes the compiled catalogue's bytes as a C++ array, so that the tool
# carries its catalogues in itself (the Windows build imports no other file).
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Made by the build from tools/po/: the compiled catalogue, as bytes.\n"
  "#include <cstddef>\n\n"
  "extern const unsigned char kCatalogueBytes${NAME}[] = {\n    ${bytes}\n};\n"
  "extern const size_t kCatalogueSize${NAME} = ${size};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)

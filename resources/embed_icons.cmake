# Writes the C++ source that carries the built-in copies of the application
# icon, from the PNG files of resources/icons.
#   cmake -DOUT=<file.cpp> -DDIR=<icons folder> -DSIZES=16,32,48 -P embed_icons.cmake
string(REPLACE "," ";" SIZES "${SIZES}")
set(body "// Generated from resources/icons by embed_icons.cmake.\n#include \"BuiltinIcons.h\"\n\nnamespace {\n")
set(table "")
foreach(size ${SIZES})
    file(READ "${DIR}/tessal-${size}.png" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const unsigned char kPng${size}[] = {${bytes}};\n")
    string(APPEND table "    {kPng${size}, sizeof kPng${size}},\n")
endforeach()
list(LENGTH SIZES count)
string(APPEND body "}  // namespace\n\nconst BuiltinIcon kBuiltinIcons[] = {\n${table}};\n")
string(APPEND body "const int kBuiltinIconCount = ${count};\n")
file(WRITE "${OUT}" "${body}")

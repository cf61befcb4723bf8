# Writes the C++ source that carries the built-in copies of the application
# icon, from the PNG files of resources/icons, and the sizes the icon theme
# has them in.
#   cmake -DOUT=<file.cpp> -DDIR=<icons folder> -DSIZES=16,32,48
#         -DTHEME_SIZES=16,32,... -P embed_icons.cmake
string(REPLACE "," ";" SIZES "${SIZES}")
set(body "// Generated from resources/icons by embed_icons.cmake.\n#include \"BuiltinIcons.h\"\n\nnamespace {\n")
set(table "")
foreach(size ${SIZES})
    file(READ "${DIR}/tessal-${size}.png" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const unsigned char kPng${size}[] = {${bytes}};\n")
    string(APPEND table "    {${size}, kPng${size}, sizeof kPng${size}},\n")
endforeach()
list(LENGTH SIZES count)
string(APPEND body "}  // namespace\n\nconst BuiltinIcon kBuiltinIcons[] = {\n${table}};\n")
string(APPEND body "const int kBuiltinIconCount = ${count};\n")
string(REPLACE "," ";" THEME_SIZES "${THEME_SIZES}")
list(LENGTH THEME_SIZES theme_count)
string(REPLACE ";" ", " theme_list "${THEME_SIZES}")
string(APPEND body "\nconst int kThemeIconSizes[] = {${theme_list}};\n")
string(APPEND body "const int kThemeIconSizeCount = ${theme_count};\n")
file(WRITE "${OUT}" "${body}")

# Run by CPack once the package is made (CPACK_POST_BUILD_SCRIPTS): gives
# the .deb's own ar members (debian-binary, control.tar.gz, data.tar.gz) the
# mode dpkg-deb gives them, 0644. CPack takes each member's mode from the
# temporary file it packed, which the builder's umask made.
set(mode_text "100644  ") # the header's mode field, octal, 8 characters
set(mode_file ${CPACK_TOPLEVEL_DIRECTORY}/deb-member-mode)
file(WRITE ${mode_file} "${mode_text}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    file(READ ${package} magic LIMIT 8 HEX)
    if(NOT magic STREQUAL "213c617263683e0a") # "!<arch>\n"
        message(FATAL_ERROR "${package} is no ar archive")
    endif()
    file(SIZE ${package} size)
    # Each member: a header of 60 characters (name 16, date 12, owner 6,
    # group 6, mode 8, size 10, "`\n"), then its bytes, padded to even.
    set(offset 8)
    while(offset LESS size)
        file(READ ${package} header OFFSET ${offset} LIMIT 60)
        string(SUBSTRING "${header}" 48 10 member_size)
        string(STRIP "${member_size}" member_size)
        if(NOT member_size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${package}: no ar member header at ${offset}")
        endif()
        math(EXPR mode_at "${offset} + 40")
        execute_process(
            COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
            INPUT_FILE ${mode_file}
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "could not set the mode of a member of ${package}")
        endif()
        math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
endforeach()
file(REMOVE ${mode_file})

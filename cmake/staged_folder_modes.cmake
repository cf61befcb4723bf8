# Run by cpack on the staged tree before it is packed: every folder gets
# the same mode whatever the builder's umask, since cpack makes some of
# them itself and packs the modes they have.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder ${folders})
    if(IS_DIRECTORY "${folder}")
        file(CHMOD "${folder}" PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
endforeach()

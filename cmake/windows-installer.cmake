# The Windows program as shipped: Tessal-<version>-setup.exe, built with
# NSIS, and a portable zip. Both take a stripped copy of tessal.exe.
#   cmake --build <build> --target tessal_installer
find_program(MAKENSIS makensis)
set(ship ${CMAKE_BINARY_DIR}/ship)
set(shipped_exe ${ship}/tessal.exe)
set(license_txt ${ship}/LICENSE.txt)
set(readme_txt ${ship}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README.txt ${readme_txt} @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${license_txt} COPYONLY)

if(CMAKE_STRIP)
    # strip dates the executable it writes by SOURCE_DATE_EPOCH.
    set(ship_exe_command ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TESSAL_SOURCE_DATE_EPOCH}
                         ${CMAKE_STRIP} -o ${shipped_exe} $<TARGET_FILE:tessal>)
else()
    set(ship_exe_command ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tessal> ${shipped_exe})
endif()
add_custom_command(
    OUTPUT ${shipped_exe}
    COMMAND ${ship_exe_command}
    DEPENDS tessal
    COMMENT "Stripping tessal.exe for shipping"
    VERBATIM)

# The zip unpacks into one folder, named as the zip is.
set(zip_folder Tessal-${PROJECT_VERSION})
set(zip ${CMAKE_BINARY_DIR}/${zip_folder}-win32.zip)
# CMake's own zip writer dates each entry's access and change too, from the
# files, so the zip is packed by a script of ours wherever Python is.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    set(pack_zip ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/pack_zip.py ${zip}
                 ${TESSAL_SOURCE_DATE_EPOCH} ${zip_folder} tessal.exe LICENSE.txt README.txt)
else()
    message(STATUS "Python 3 not found: the portable zip will carry the build's file times")
    set(zip_stage ${CMAKE_BINARY_DIR}/zip-stage)
    set(pack_zip ${CMAKE_COMMAND} -E rm -rf ${zip_stage}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_stage}/${zip_folder}
        COMMAND ${CMAKE_COMMAND} -E copy tessal.exe LICENSE.txt README.txt ${zip_stage}/${zip_folder}
        COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${zip_folder})
endif()
add_custom_command(
    OUTPUT ${zip}
    COMMAND ${pack_zip}
    WORKING_DIRECTORY ${ship}
    DEPENDS ${shipped_exe} ${license_txt} ${readme_txt} ${PROJECT_SOURCE_DIR}/cmake/pack_zip.py
    COMMENT "Packing the portable zip"
    VERBATIM)

set(outputs ${zip})
if(MAKENSIS)
    set(setup ${CMAKE_BINARY_DIR}/Tessal-${PROJECT_VERSION}-setup.exe)
    set(script ${PROJECT_SOURCE_DIR}/resources/windows/tessal.nsi)
    add_custom_command(
        OUTPUT ${setup}
        COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DEXE=${shipped_exe}
                -DLICENSE=${license_txt} -DREADME=${readme_txt} -DOUTFILE=${setup} ${script}
        DEPENDS ${script} ${shipped_exe} ${license_txt} ${readme_txt}
        COMMENT "Building the installer"
        VERBATIM)
    list(APPEND outputs ${setup})
else()
    message(STATUS "makensis not found: no Windows installer, only the portable zip")
endif()
add_custom_target(tessal_installer ALL DEPENDS ${outputs})

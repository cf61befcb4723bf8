# Cross build for another Debian architecture with Debian's own cross
# compiler, against that architecture's libraries installed beside this
# machine's (multiarch: /usr/lib/<triplet>; for another Debian release, in
# a clean root of that release). Included by the architecture's toolchain
# file, which sets TESSAL_CROSS_TRIPLET, TESSAL_CROSS_PROCESSOR and
# TESSAL_CROSS_QEMU first:
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The tests run through qemu's user-mode emulation (CTest and test discovery
# both go through CMAKE_CROSSCOMPILING_EMULATOR), with no binfmt handler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TESSAL_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${TESSAL_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${TESSAL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TESSAL_CROSS_TRIPLET}-g++)
# Debian's wrapper looks in that architecture's folders only.
set(PKG_CONFIG_EXECUTABLE ${TESSAL_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "")
# The architecture's own wx-config, which names its libraries and headers.
if(NOT wxWidgets_CONFIG_EXECUTABLE)
    set(wxWidgets_CONFIG_EXECUTABLE /usr/lib/${TESSAL_CROSS_TRIPLET}/wx/config/gtk3-unicode-3.2
        CACHE FILEPATH "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSAL_CROSS_QEMU} -L /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

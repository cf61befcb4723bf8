# 64-bit ARM (Debian's arm64: Raspberry Pi OS 64-bit, Pi 3 and later).
set(TESSAL_CROSS_TRIPLET aarch64-linux-gnu)
set(TESSAL_CROSS_PROCESSOR aarch64)
set(TESSAL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

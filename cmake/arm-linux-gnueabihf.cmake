# 32-bit ARM with hardware floating point (Debian's armhf: ARMv7, Pi 2 and
# later; Raspberry Pi OS 32-bit).
set(TESSAL_CROSS_TRIPLET arm-linux-gnueabihf)
set(TESSAL_CROSS_PROCESSOR arm)
set(TESSAL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# SPDX-License-Identifier: MIT
# Cross build for Linux on another processor with Debian's cross compilers (g++-<triplet>), the
# programs run under QEMU's user-mode emulation (qemu-user-static), e.g. by scripts/cross-check.sh:
#   cmake -S . -B build/cross-arm64 --toolchain cmake/linux-cross.cmake \
#     -DAUTO_CROSS_TRIPLET=aarch64-linux-gnu [-DAUTO_SYSROOT=/path/to/sysroot]
# AUTO_CROSS_TRIPLET is one of i686-linux-gnu, aarch64-linux-gnu, arm-linux-gnueabihf,
# s390x-linux-gnu, powerpc64le-linux-gnu, riscv64-linux-gnu. Without AUTO_SYSROOT the programs
# use the cross compiler's own C and C++ libraries below /usr/<triplet>; with it (a Debian root
# for that processor, such as the one scripts/cross-check.sh unpacks for the window) they are
# built and run against that root's libraries.
set(AUTO_CROSS_TRIPLET "$ENV{AUTO_CROSS_TRIPLET}"
    CACHE STRING "Target triplet of the cross compiler")
set(AUTO_SYSROOT "$ENV{AUTO_SYSROOT}" CACHE PATH "Debian root of the target; empty: /usr/<triplet>")
# CMake's compiler checks run this file again in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AUTO_CROSS_TRIPLET AUTO_SYSROOT)

set(triple ${AUTO_CROSS_TRIPLET})
# processor as uname -m names it, and the QEMU that runs it
set(auto_cross_i686-linux-gnu i686 i386)
set(auto_cross_aarch64-linux-gnu aarch64 aarch64)
set(auto_cross_arm-linux-gnueabihf armv7l arm)
set(auto_cross_s390x-linux-gnu s390x s390x)
set(auto_cross_powerpc64le-linux-gnu ppc64le ppc64le)
set(auto_cross_riscv64-linux-gnu riscv64 riscv64)
if(NOT DEFINED auto_cross_${triple})
  message(FATAL_ERROR "AUTO_CROSS_TRIPLET '${triple}' is none of the known cross targets")
endif()
list(GET auto_cross_${triple} 0 processor)
list(GET auto_cross_${triple} 1 qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

if(AUTO_SYSROOT)
  set(CMAKE_SYSROOT ${AUTO_SYSROOT})
  set(target_root ${AUTO_SYSROOT})
else()
  set(target_root /usr/${triple})
endif()
set(CMAKE_FIND_ROOT_PATH ${target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test discovery and ctest start the programs through QEMU, whose dynamic loader and libraries it
# finds below the target's root (-L): there is no binfmt registration to rely on.
find_program(AUTO_QEMU qemu-${qemu}-static NO_CMAKE_FIND_ROOT_PATH)
if(AUTO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AUTO_QEMU} -L ${target_root})
endif()

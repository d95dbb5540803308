# Cross-building for aarch64 Linux with Debian's cross compiler and the :arm64 libraries of a
# multiarch system (tools/setup-arm64.sh installs both):
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
# The tree's executables (gtest discovery, ctest, the build's own asset generator) run under
# qemu-user. docs/building.md tells more.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The dynamic loader and the :arm64 libraries are where multiarch puts them (/lib and
# /usr/lib/aarch64-linux-gnu), which qemu-aarch64 finds with no -L.
find_program(BT_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BT_QEMU_AARCH64})

# Debian's libyaml-cpp-dev cannot be installed for two architectures at once: setup-arm64.sh
# unpacks the arm64 one here instead (its shared library is the installed libyaml-cpp0.7:arm64).
set(BT_ARM64_PREFIX /opt/bt-arm64/usr CACHE PATH "unpacked :arm64 development files that multiarch cannot co-install")
list(APPEND CMAKE_PREFIX_PATH ${BT_ARM64_PREFIX})
# Some targets link it by its plain name (-lyaml-cpp), where the imported target is out of scope.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-L${BT_ARM64_PREFIX}/lib/aarch64-linux-gnu")
endforeach()

# Programs are the build machine's; libraries, headers and packages the target's (multiarch paths
# under /usr, found through CMAKE_LIBRARY_ARCHITECTURE).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

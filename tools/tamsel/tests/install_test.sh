#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds a small host against
# the installed package twice, with find_package(Tamsel) and with pkg-config,
# and runs both; the same for a host in C on the C surface (find_package's
# Tamsel::TamselHost, pkg-config's tamsel-host); also runs the installed
# tamsel on its installed example.
#   install_test.sh BUILD_DIR HOST_SOURCE CMAKE CXX CXX_FLAGS EXE_LINKER_FLAGS [CC C_FLAGS]
# The host is compiled with the build's own flags, so that it also links
# against a sanitizer build.
set -euo pipefail
build=$1 host=$2 cmake=$3 cxx=$4 cxx_flags=$5 link_flags=$6 cc=${7:-cc} c_flags=${8:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
expected=$'2 OK\\r\n10 AT#TO=%nn%\\r\nfilled AT#TO=07'

# With the CMake package.
"$cmake" -S "$host" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >"$work/configure.log"
"$cmake" --build "$work/host" >"$work/build.log"
got=$("$work/host/install_host")
[[ $got == "$expected" ]] || { echo "CMake host printed:"; echo "$got"; exit 1; }

# With pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(pkg-config --variable=libdir tamsel)
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $cxx_flags "$host/host.cpp" -o "$work/pc_host" $(pkg-config --cflags --libs tamsel) \
    -Wl,-rpath,"$libdir" $link_flags
got=$("$work/pc_host")
[[ $got == "$expected" ]] || { echo "pkg-config host printed:"; echo "$got"; exit 1; }
[[ $(pkg-config --modversion tamsel) == "$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/tamsel.pc")" ]]

# The host in C, with the CMake package and with pkg-config.
c_host=$(dirname "$host")/install_c_host
c_expected=$'4 ATS7\nline 3: \'x\' is not a valid integer value'
"$cmake" -S "$c_host" -B "$work/c_host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$c_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >"$work/c_configure.log"
"$cmake" --build "$work/c_host" >"$work/c_build.log"
got=$("$work/c_host/install_c_host")
[[ $got == "$c_expected" ]] || { echo "CMake C host printed:"; echo "$got"; exit 1; }
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -Werror $c_flags "$c_host/host.c" -o "$work/pc_c_host" \
    $(pkg-config --cflags --libs tamsel-host) -Wl,-rpath,"$libdir" $link_flags
got=$("$work/pc_c_host")
[[ $got == "$c_expected" ]] || { echo "pkg-config C host printed:"; echo "$got"; exit 1; }
[[ -f $prefix/include/tamsel/tamsel_host.h ]]

# The installed program runs its installed example, found beside it.
"$prefix/bin/tamsel" | grep -q '^   37   1 firstinit' || { echo "installed tamsel did not print the example"; exit 1; }
[[ -f $prefix/share/tamsel/examples/dl8_modem.tsl ]]
echo "installed package works"

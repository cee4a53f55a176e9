#!/usr/bin/env bash
# The project as others take it in, each way building and running the small
# host host.cpp (it walks a script with the host kit and fills a placeholder):
#   plain        a packager's build: configure and build a fresh copy of the
#                sources with no preset and no option, Release
#   subdirectory a project that takes the sources in with add_subdirectory
#                and links Tamsel::Tamsel, nothing else (no C++ standard of
#                its own, no GoogleTest: tests and install rules stay off)
#   installed    install the build into a temporary prefix; build the host
#                with the README's find_package example, word for word, and
#                with pkg-config; the same for the host in C on the C
#                surface, c_host/host.c (Tamsel::TamselHost, tamsel-host);
#                run the installed tamsel on its example
#
#   packaging_test.sh MODE SOURCE_DIR BUILD_DIR CMAKE CXX CXX_FLAGS EXE_LINKER_FLAGS [CC C_FLAGS]
# The hosts are compiled with the build's own compiler and flags, so that they
# also link against a sanitizer build.
set -euo pipefail
mode=$1 source=$2 build=$3 cmake=$4 cxx=$5 cxx_flags=$6 link_flags=$7 cc=${8:-cc} c_flags=${9:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected=$'2 OK\\r\n10 AT#TO=%nn%\\r\nfilled AT#TO=07'
jobs=4

check_host() {  # PROGRAM WHAT
    local got
    got=$("$1")
    [[ $got == "$expected" ]] || { echo "$2 printed:"; echo "$got"; exit 1; }
}

# A consumer project: host.cpp and a CMakeLists.txt of the given lines.
consumer() {  # DIR LINES...
    local dir=$1
    shift
    mkdir -p "$dir"
    cp "$here/host.cpp" "$dir/"
    {
        echo "cmake_minimum_required(VERSION 3.20)"
        echo "project(consumer LANGUAGES CXX)"
        echo "add_executable(my_host host.cpp)"
        printf '%s\n' "$@"
    } >"$dir/CMakeLists.txt"
}

# The cmake block of the README's section on installing.
readme_example() {
    sed -n '/^## Installing/,/^## /p' "$source/README.md" | sed -n '/^```cmake$/,/^```$/p' | sed '1d;$d'
}

case $mode in
plain)
    # A copy of the sources without the developer's build folders, nor what
    # other tests write into the tree meanwhile (the editor extension's
    # packages and generated files, the fuzz runs: .gitignore).
    mkdir "$work/src"
    tar -C "$source" --exclude=./build --exclude=./.git --exclude=./editors/vscode/node_modules \
        --exclude=./editors/vscode/syntaxes --exclude='*.vsix' --exclude=./fuzz/corpus-run -cf - . |
        tar -C "$work/src" -xf -
    "$cmake" -S "$work/src" -B "$work/b" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" ||
        { cat "$work/configure.log"; exit 1; }
    "$cmake" --build "$work/b" -j "$jobs" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
    "$work/b/bin/tamsel" | grep -q '^   37   1 firstinit' || { echo "the plain build's tamsel failed"; exit 1; }
    ;;
subdirectory)
    consumer "$work/consumer" "add_subdirectory(\"$source\" tamsel)" \
        "target_link_libraries(my_host PRIVATE Tamsel::Tamsel)"
    "$cmake" -S "$work/consumer" -B "$work/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" ||
        { cat "$work/configure.log"; exit 1; }
    "$cmake" --build "$work/b" -j "$jobs" --target my_host >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
    check_host "$work/b/my_host" "add_subdirectory host"
    # Only the consumer's own: no tests and no install rules of the project.
    (cd "$work/b" && ctest -N) | grep -q '^Total Tests: 0$' || { echo "the project added tests"; exit 1; }
    "$cmake" --install "$work/b" --prefix "$work/prefix" >/dev/null
    [[ ! -e $work/prefix ]] || { echo "the project installed:"; find "$work/prefix"; exit 1; }
    ;;
installed)
    prefix=$work/prefix
    "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
    example=$(readme_example)
    [[ $example == *find_package* ]] || { echo "no find_package example in README.md"; exit 1; }
    consumer "$work/consumer" "$example"
    "$cmake" -S "$work/consumer" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >"$work/configure.log" ||
        { cat "$work/configure.log"; exit 1; }
    "$cmake" --build "$work/host" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
    check_host "$work/host/my_host" "find_package host"

    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    libdir=$(pkg-config --variable=libdir tamsel)
    # shellcheck disable=SC2046,SC2086
    "$cxx" -std=c++20 $cxx_flags "$here/host.cpp" -o "$work/pc_host" $(pkg-config --cflags --libs tamsel) \
        -Wl,-rpath,"$libdir" $link_flags
    check_host "$work/pc_host" "pkg-config host"
    [[ $(pkg-config --modversion tamsel) == "$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/tamsel.pc")" ]]

    # The host in C, with the CMake package and with pkg-config.
    c_expected=$'4 ATS7\nline 3: \'x\' is not a valid integer value'
    "$cmake" -S "$here/c_host" -B "$work/c_host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_C_FLAGS="$c_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >"$work/c_configure.log" ||
        { cat "$work/c_configure.log"; exit 1; }
    "$cmake" --build "$work/c_host" >"$work/c_build.log" 2>&1 || { cat "$work/c_build.log"; exit 1; }
    got=$("$work/c_host/install_c_host")
    [[ $got == "$c_expected" ]] || { echo "find_package C host printed:"; echo "$got"; exit 1; }
    # shellcheck disable=SC2046,SC2086
    "$cc" -std=c11 -Wall -Wextra -Werror $c_flags "$here/c_host/host.c" -o "$work/pc_c_host" \
        $(pkg-config --cflags --libs tamsel-host) -Wl,-rpath,"$libdir" $link_flags
    got=$("$work/pc_c_host")
    [[ $got == "$c_expected" ]] || { echo "pkg-config C host printed:"; echo "$got"; exit 1; }
    [[ -f $prefix/include/tamsel/tamsel_host.h ]]

    # The installed program runs its installed example, found beside it.
    "$prefix/bin/tamsel" | grep -q '^   37   1 firstinit' || { echo "installed tamsel did not print the example"; exit 1; }
    [[ -f $prefix/share/tamsel/examples/dl8_modem.tsl ]]
    ;;
*)
    echo "usage: packaging_test.sh plain|subdirectory|installed SOURCE BUILD CMAKE CXX CXX_FLAGS LINK_FLAGS" >&2
    exit 2
    ;;
esac
echo "$mode: works"

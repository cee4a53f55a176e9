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
#   after_run    the README's quick start in a fresh copy of the sources:
#                an install before any build stops saying what to build;
#                scripts/run.sh, then cmake --install works; the uninstall
#                target removes every file and folder the install made and
#                nothing else
#   subdirectory_no_tool  an add_subdirectory consumer that sets
#                TAMSEL_BUILD_TOOL OFF: building everything makes no program
#                but its own
#   pkgconfig    tamsel.pc carries the C++ standard; with an absolute
#                CMAKE_INSTALL_LIBDIR and INCLUDEDIR and with a multiarch
#                relative libdir the .pc files give the right folders, and a
#                host builds and runs with them; g++ -std=c++17 on each host
#                kit header stops at its #error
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
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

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
        --exclude=./editors/vscode/syntaxes --exclude=./editors/vscode/dist --exclude=./editors/vscode/LICENSE \
        --exclude='*.vsix' --exclude=./fuzz/corpus-run -cf - . |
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
after_run)
    mkdir "$work/src"
    tar -C "$source" --exclude=./build --exclude=./.git --exclude=./editors/vscode/node_modules -cf - . |
        tar -C "$work/src" -xf -
    copy=$work/src
    # Configured but not built: the install names what to build.
    (cd "$copy" && "$cmake" --preset default >"$work/configure.log") || { cat "$work/configure.log"; exit 1; }
    if "$cmake" --install "$copy/build/default" --prefix "$work/early" >"$work/early.log" 2>&1; then
        echo "an install before the build succeeded"; exit 1
    fi
    grep -q 'Not built yet' "$work/early.log" && grep -q 'tamsel_installable' "$work/early.log" ||
        { echo "an install before the build said:"; cat "$work/early.log"; exit 1; }
    [[ ! -e $work/early/lib ]] || { echo "an install before the build copied files"; find "$work/early"; exit 1; }
    rm -rf "$work/early" "$copy/build/default/install_folders_before.txt"

    # The quick start, then the install.  A file of someone else's stands in
    # a folder the install writes to, and an empty folder of the editors'
    # (as Vim's vimfiles/syntax may be) stands before the install.
    CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$copy/scripts/run.sh" >"$work/run.out" 2>"$work/run.log" ||
        { tail -50 "$work/run.log"; exit 1; }
    grep -q '^   37   1 firstinit' "$work/run.out" || { echo "scripts/run.sh printed:"; cat "$work/run.out"; exit 1; }
    prefix=$work/prefix
    mkdir -p "$prefix/share/man/man1"
    echo other >"$prefix/share/man/man1/other.1"
    mkdir -p "$prefix/share/vim/vimfiles/syntax"
    "$cmake" --install "$copy/build/default" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    "$prefix/bin/tamsel" | grep -q '^   37   1 firstinit' || { echo "installed tamsel did not print the example"; exit 1; }
    for f in share/man/man1/tamsel.1 share/man/man5/tamsel-script.5 share/bash-completion/completions/tamsel \
             lib/libTamselHost.so lib/pkgconfig/tamsel.pc lib/pkgconfig/tamsel-tool.pc share/tamsel/pascal/Tamsel.pas \
             share/tamsel/editors/tamsel.tmLanguage.json share/vim/vimfiles/syntax/tamsel.vim \
             share/nvim/site/ftdetect/tamsel.vim; do
        [[ -e $prefix/$f ]] || { echo "not installed: $f"; exit 1; }
    done

    # Uninstall: what was there before, and only that, is left.
    "$cmake" --build "$copy/build/default" --target uninstall >"$work/uninstall.log" 2>&1 ||
        { cat "$work/uninstall.log"; exit 1; }
    left=$(cd "$prefix" && find . | sort | tr '\n' ' ')
    [[ $left == ". ./share ./share/man ./share/man/man1 ./share/man/man1/other.1 ./share/vim ./share/vim/vimfiles ./share/vim/vimfiles/syntax " ]] ||
        { echo "uninstall left: $left"; exit 1; }
    # Installed once more and removed: nothing at all is left of a fresh prefix.
    "$cmake" --install "$copy/build/default" --prefix "$work/fresh" >"$work/install2.log" 2>&1 ||
        { cat "$work/install2.log"; exit 1; }
    "$cmake" --build "$copy/build/default" --target uninstall >"$work/uninstall2.log" 2>&1 ||
        { cat "$work/uninstall2.log"; exit 1; }
    [[ ! -e $work/fresh ]] || { echo "uninstall left in a fresh prefix:"; find "$work/fresh"; exit 1; }
    ;;
subdirectory_no_tool)
    consumer "$work/consumer" "set(TAMSEL_BUILD_TOOL OFF)" "add_subdirectory(\"$source\" tamsel)" \
        "target_link_libraries(my_host PRIVATE Tamsel::Tamsel)"
    "$cmake" -S "$work/consumer" -B "$work/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" ||
        { cat "$work/configure.log"; exit 1; }
    "$cmake" --build "$work/b" -j "$jobs" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
    check_host "$work/b/my_host" "add_subdirectory host without the command"
    programs=$(find "$work/b" -name CMakeFiles -prune -o -type f -perm -u+x ! -name '*.so*' -print | sort)
    [[ $programs == "$work/b/my_host" ]] || { echo "built programs besides my_host:"; echo "$programs"; exit 1; }
    ls "$work/b/tamsel/lib/libTamsel.so" >/dev/null
    ;;
pkgconfig)
    # Each header of the host kit, compiled as C++17, stops at its #error and
    # says nothing else.
    for header in $(cd "$source/include" && find tamsel -name '*.hpp' | sort); do
        echo "#include \"$header\"" >"$work/use.cpp"
        if "$cxx" -std=c++17 -fsyntax-only -I"$source/include" "$work/use.cpp" 2>"$work/err"; then
            echo "$header compiled as C++17"; exit 1
        fi
        grep -q 'error: #error "the Tamsel host kit needs C++20' "$work/err" ||
            { echo "$header as C++17:"; cat "$work/err"; exit 1; }
        others=$(grep -E '(error|warning):' "$work/err" | grep -v -e '#error "the Tamsel host kit needs C++20' \
            -e 'the Tamsel host kit needs C++20: No such file' || true)
        [[ -z $others ]] || { echo "$header as C++17 also said:"; echo "$others"; exit 1; }
    done

    # The build's own tree installed, and the .pc files of two other
    # configurations of the same sources put in place over it.
    "$cmake" --install "$build" --prefix "$work/usr" >"$work/install.log"
    mkdir "$work/src"
    tar -C "$source" --exclude=./build --exclude=./.git --exclude=./editors/vscode/node_modules -cf - . |
        tar -C "$work/src" -xf -
    for layout in absolute multiarch; do
        case $layout in
        absolute) libdir=$work/usr/lib64 includedir=$work/usr/include
                  dirs=(-DCMAKE_INSTALL_LIBDIR="$libdir" -DCMAKE_INSTALL_INCLUDEDIR="$includedir") ;;
        multiarch) libdir=$work/usr/lib/x86_64-linux-gnu includedir=$work/usr/include
                   dirs=(-DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu -DCMAKE_INSTALL_DATADIR="$work/usr/share") ;;
        esac
        "$cmake" -S "$work/src" -B "$work/b-$layout" -DCMAKE_INSTALL_PREFIX="$work/usr" "${dirs[@]}" \
            -DTAMSEL_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
        mkdir -p "$libdir/pkgconfig"
        cp -a "$work/usr/lib/"lib*.so* "$libdir/"
        mkdir -p "$work/pc-$layout"
        cp "$work/b-$layout/cmake/tamsel.pc" "$work/b-$layout/cmake/tamsel-host.pc" "$work/b-$layout/cmake/tamsel-tool.pc" \
            "$work/pc-$layout/"
        cp "$work/pc-$layout/"*.pc "$libdir/pkgconfig/"
        for pc in tamsel tamsel-host tamsel-tool; do
            got_lib=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --variable=libdir "$pc")
            got_inc=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --variable=includedir "$pc")
            [[ $(realpath -m "$got_lib") == "$(realpath -m "$libdir")" ]] ||
                { echo "$layout $pc.pc: libdir $got_lib, not $libdir"; exit 1; }
            [[ $(realpath -m "$got_inc") == "$(realpath -m "$includedir")" ]] ||
                { echo "$layout $pc.pc: includedir $got_inc, not $includedir"; exit 1; }
        done
        # The command's path to the bundled example, from its library and from
        # the program: relative to the full folders (an absolute DATADIR, in
        # the multiarch layout, as it is).
        from_lib=$(realpath -m --relative-to="$libdir" "$work/usr/share/tamsel/examples")
        from_bin=$(realpath -m --relative-to="$work/usr/bin" "$work/usr/share/tamsel/examples")
        flags=$work/b-$layout/tools/tamsel/CMakeFiles/TamselTool.dir/flags.make
        grep -qF "TAMSEL_EXAMPLES_FROM_MODULEDIR=\\\"$from_lib\\\"" "$flags" &&
            grep -qF "TAMSEL_EXAMPLES_FROM_BINDIR=\\\"$from_bin\\\"" "$flags" ||
            { echo "$layout: the example is looked for elsewhere than $from_lib and $from_bin:"; grep -o 'TAMSEL_EXAMPLES[^ ]*' "$flags"; exit 1; }
        cflags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags tamsel)
        [[ " $cflags " == *" -std=c++20 "* ]] || { echo "pkg-config --cflags tamsel: $cflags"; exit 1; }
        [[ " $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags tamsel-host) " != *"-std="* ]] ||
            { echo "tamsel-host.pc, the C surface's, names a C++ standard"; exit 1; }
        # The README's line for a host: no standard of the host's own.
        # shellcheck disable=SC2046,SC2086
        "$cxx" $cxx_flags "$here/host.cpp" -o "$work/host-$layout" \
            $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs tamsel) -Wl,-rpath,"$libdir" $link_flags
        check_host "$work/host-$layout" "$layout pkg-config host"
    done
    ;;
*)
    echo "usage: packaging_test.sh plain|subdirectory|installed|after_run|subdirectory_no_tool|pkgconfig SOURCE BUILD CMAKE CXX CXX_FLAGS LINK_FLAGS" >&2
    exit 2
    ;;
esac
echo "$mode: works"

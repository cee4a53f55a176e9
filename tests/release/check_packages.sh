#!/usr/bin/env bash
# Unpacks each release artefact of scripts/package.sh and uses it:
#   the zips     the layout (and what must not be there), the modules without
#                debug information and their .debug files, a host built for
#                the MSVC ABI against the zip's import libraries and headers,
#                run under Wine from the unpacked bin/, tamsel.exe on the
#                golden files; the two zips' modules export the same names
#                under the same ordinals
#   the .deb     lintian (no error, and no warning that docs/releasing.md does
#                not explain); unpacked into a throwaway root (dpkg -x): its
#                tamsel on the golden files, its manual page, its CMake
#                package and its pkg-config file, each used from there; its
#                editors' files, found by vim and Neovim headless with the
#                root laid over /usr (editors/tests/installed_test.sh)
#   the .vsix    unpacked: exactly one bundled script beside the manifest,
#                grammars, language configuration, icon, licence and README,
#                the copies byte for byte the sources' (editors/tests/vsix_test.js);
#                its client, under a stand-in for the editor, starts and stops
#                the .deb's tamsel lsp (editors/tests/client_test.js)
#   the wheel    installed offline into a fresh virtual environment, where it
#                walks the example over the .deb's library as tamsel does
#   the platform wheel  python/tests/wheel_test.sh: alone in a fresh
#                environment, its libraries its own, its console script and
#                python -m tamsel beside the .deb's tamsel
#   check_packages.sh PACKAGE_DIR SOURCE_DIR
set -uo pipefail
out=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
python=${TAMSEL_PYTHON:-/usr/bin/python3}
version=$(sed -n 's/^project(Tamsel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
work=$(mktemp -d)
trap 'wineserver_stop; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
wineserver_stop() { for p in "$work"/wine-*; do [[ -d $p ]] && WINEPREFIX=$p wineserver -k 2>/dev/null; done; true; }

# ---- Windows zips --------------------------------------------------------------
check_zip() {  # check_zip ARCH(win32|win64)
    local arch=$1 zip=$out/tamsel-$version-$1.zip root objdump wine clang_arch
    [[ -f $zip ]] || { fail "$zip is missing"; return; }
    if [[ $arch == win64 ]]; then
        objdump=x86_64-w64-mingw32-objdump clang_arch=x86_64
        wine=(env WINEARCH=win64 /usr/lib/wine/wine64)
    else
        objdump=i686-w64-mingw32-objdump clang_arch=i686
        wine=(env wine)
    fi
    unzip -q "$zip" -d "$work/$arch" || { fail "$zip does not unpack"; return; }
    root=$work/$arch/tamsel-$version-$arch
    [[ -d $root ]] || { fail "$zip has no folder tamsel-$version-$arch"; return; }
    local f missing=0
    for f in LICENSE CHANGELOG.md README-windows.md include/tamsel/tamsel.h include/tamsel/tamsel_host.h \
             share/tamsel/examples/dl8_modem.tsl share/doc/tamsel/language.md share/doc/tamsel/windows.md \
             lib/cmake/Tamsel/TamselConfig.cmake bin/tamsel.exe bin/tamsel.exe.debug \
             share/tamsel/editors/tamsel.tmLanguage.json share/tamsel/editors/tamsel.markdown.tmLanguage.json; do
        [[ -f $root/$f ]] || { fail "$arch zip: no $f"; missing=1; }
    done
    local modules="Tamsel TamselMM KervProc TamselHost"
    [[ -f $root/bin/TamselTool.dll ]] && modules+=" TamselTool"  # the command's library, where the build has it
    for m in $modules; do
        for f in bin/$m.dll bin/$m.dll.debug lib/$m.lib lib/lib$m.dll.a lib/$m.def; do
            [[ -f $root/$f ]] || { fail "$arch zip: no $f"; missing=1; }
        done
        # Stripped, with the debug information apart and linked.
        "$objdump" -h "$root/bin/$m.dll" | grep -q '\.debug_' && fail "$arch zip: $m.dll carries debug sections"
        "$objdump" -h "$root/bin/$m.dll" | grep -q '\.gnu_debuglink' || fail "$arch zip: $m.dll has no link to its .debug"
        "$objdump" -h "$root/bin/$m.dll.debug" | grep -q '\.debug_info' || fail "$arch zip: $m.dll.debug holds no debug information"
    done
    # README-windows.md lists every file of the zip: each file is matched by
    # a path of its table, and each path matches a file.
    local paths unlisted="" unmatched="" p
    paths=$(sed -n 's/^| `\([^`]*\)` |.*/\1/p' "$root/README-windows.md" | grep -v '^path$')
    while read -r f; do
        local hit=0
        while read -r p; do
            # shellcheck disable=SC2053
            [[ $f == $p ]] && { hit=1; break; }
        done <<<"$paths"
        ((hit)) || unlisted+=" $f"
    done < <(cd "$root" && find . -type f | sed 's|^\./||' | sort)
    while read -r p; do
        compgen -G "$root/$p" >/dev/null || unmatched+=" $p"
    done <<<"$paths"
    [[ -z $unlisted ]] || fail "$arch zip: files README-windows.md does not list:$unlisted"
    [[ -z $unmatched ]] || fail "$arch zip: README-windows.md lists what the zip does not hold:$unmatched"
    local stray
    stray=$(cd "$root" && find . \( -path '*/man/*' -o -path '*bash-completion*' -o -name '*.pc' -o -name '*.vim' \) -print)
    [[ -z $stray ]] || fail "$arch zip carries what Windows has no use for: $stray"
    ((missing == 0)) && ok "$arch zip: layout, stripped modules, debug files"

    # The MSVC-ABI host against the zip's import libraries, run from bin/.
    export WINEPREFIX=$work/wine-$arch WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8
    "${wine[@]}" wineboot --init >/dev/null 2>&1
    if bash "$src/tests/msvc/build_host.sh" "$clang_arch" "$root/include" "$root/lib" "$root/bin/msvc_host.exe"; then
        local said
        said=$("${wine[@]}" "$root/bin/msvc_host.exe" 2>&1)
        [[ $said == *"msvc_host: all checks hold"* ]] && ok "$arch zip: the MSVC-ABI host runs" ||
            fail "$arch zip: the MSVC-ABI host: $said"
        rm -f "$root/bin/msvc_host.exe"
    else
        fail "$arch zip: the MSVC-ABI host does not build against the zip"
    fi
    # tamsel.exe from the unpacked folder: the golden files, the bundled
    # example found in share/tamsel/examples.
    if bash "$src/tools/tamsel/tests/cli_test.sh" golden "$root/bin/tamsel.exe" "$src" "${wine[@]}" >"$work/$arch.golden" 2>&1; then
        ok "$arch zip: tamsel.exe on the golden files"
    else
        fail "$arch zip: tamsel.exe on the golden files:"$'\n'"$(tail -20 "$work/$arch.golden")"
    fi
    unset WINEPREFIX
}
check_zip win32
check_zip win64
if [[ -d $work/win32 && -d $work/win64 ]]; then
    if bash "$src/tests/win32/check_module_exports.sh" pair \
            i686-w64-mingw32-objdump "$work/win32/tamsel-$version-win32/bin" \
            x86_64-w64-mingw32-objdump "$work/win64/tamsel-$version-win64/bin" >"$work/pair" 2>&1; then
        ok "the 32- and 64-bit modules export the same names and ordinals"
    else
        fail "the 32- and 64-bit modules' exports:"$'\n'"$(cat "$work/pair")"
    fi
fi

# ---- The editors' files: in the .deb, and the extension ----------------------------
check_deb_editors() {  # after dpkg -x into $root
    if bash "$src/editors/tests/installed_test.sh" "$root" "$src" >"$work/deb-editors" 2>&1; then
        ok "the .deb's Vim files and grammars: vim and Neovim read them from /usr without setup"
    else
        fail "the .deb's editors' files:"$'\n'"$(grep -v '^ok:' "$work/deb-editors" | tail -20)"
    fi
}
check_vsix() {
    local vsix=$out/tamsel-$version.vsix
    if [[ ! -f $vsix ]]; then
        fail "no $vsix"
    elif node "$src/editors/tests/vsix_test.js" "$vsix" "$src" "$version" >"$work/vsix" 2>&1; then
        ok "the .vsix: one bundled script, the grammars the sources'"
    else
        fail "the .vsix:"$'\n'"$(tail -20 "$work/vsix")"
    fi
    # Its client with the .deb's server.
    if [[ -f $vsix && -x $root/usr/bin/tamsel ]]; then
        if LD_LIBRARY_PATH=$libdir node "$src/editors/tests/client_test.js" "$vsix" "$root/usr/bin/tamsel" >"$work/client" 2>&1; then
            ok "the .vsix's client starts and stops the .deb's tamsel lsp"
        else
            fail "the .vsix's client with the .deb's tamsel lsp:"$'\n'"$(tail -20 "$work/client")"
        fi
    fi
}

# ---- Debian package -----------------------------------------------------------------
deb=$(ls "$out"/tamsel_"$version"_*.deb 2>/dev/null | head -n 1)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
root=$work/deb-root
if [[ -z $deb ]]; then
    fail "no .deb in $out"
else
    # lintian: no error; every warning one of those docs/releasing.md explains.
    lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1
    explained=$(sed -n 's/^| `\([a-z0-9-]*\)` | W |.*/\1/p' "$src/docs/releasing.md")
    errors=$(grep -c '^E: ' "$work/lintian")
    unexplained=$(grep '^W: ' "$work/lintian" | awk '{print $3}' | sort -u | grep -vxF -f <(echo "$explained") || true)
    ((errors == 0)) || fail "lintian errors:"$'\n'"$(grep '^E: ' "$work/lintian")"
    [[ -z $unexplained ]] || fail "lintian warnings docs/releasing.md does not explain: $unexplained"
    ((errors == 0)) && [[ -z $unexplained ]] && ok "lintian: no error, $(grep -c '^W: ' "$work/lintian") explained warnings"

    dpkg-deb -x "$deb" "$root" || fail "$deb does not unpack"
    libdir=$root/usr/lib/$multiarch
    for f in usr/bin/tamsel usr/include/tamsel/tamsel.h "usr/lib/$multiarch/libTamsel.so" \
             "usr/lib/$multiarch/pkgconfig/tamsel.pc" "usr/lib/$multiarch/pkgconfig/tamsel-tool.pc" \
             "usr/lib/$multiarch/cmake/Tamsel/TamselConfig.cmake" \
             usr/share/man/man1/tamsel.1.gz usr/share/man/man5/tamsel-script.5.gz \
             usr/share/bash-completion/completions/tamsel usr/share/doc/tamsel/copyright; do
        [[ -e $root/$f ]] || fail "the .deb has no /$f"
    done
    [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the .deb's version is not $version"
    objdump -p "$libdir/libTamsel.so" | grep -q "SONAME *libTamsel.so.${version%.*}\$" ||
        fail "libTamsel.so's soname is not libTamsel.so.${version%.*}"
    # The golden files' cases copy tamsel alone into a prefix of their own and
    # expect it to take that prefix's example; the command's library would
    # take the one beside it first (as an installed tamsel and its library
    # share a prefix), so here the libraries are the .deb's files copied to a
    # folder with no examples near it.
    libcopy=$work/deb-libs/lib/$multiarch
    mkdir -p "$libcopy" && cp -a "$libdir"/*.so* "$libcopy/"
    if bash "$src/tools/tamsel/tests/cli_test.sh" golden "$root/usr/bin/tamsel" "$src" \
            env LD_LIBRARY_PATH="$libcopy" >"$work/deb.golden" 2>&1; then
        ok "the .deb's tamsel on the golden files"
    else
        fail "the .deb's tamsel on the golden files:"$'\n'"$(tail -20 "$work/deb.golden")"
    fi
    MANWIDTH=80 MANPATH=$root/usr/share/man man tamsel 2>/dev/null | grep -q '^NAME' &&
        ok "man finds the .deb's tamsel(1)" || fail "man does not show the .deb's tamsel(1)"
    bash --norc -c "source '$root/usr/share/bash-completion/completions/tamsel' && complete -p tamsel" |
        grep -q -- '-F _tamsel' || fail "the .deb's completion does not register"

    # The CMake package and the pkg-config file, from the throwaway root.
    mkdir -p "$work/consumer"
    cat >"$work/consumer/main.c" <<'C'
#include <stdio.h>
#include <string.h>
#include "tamsel/tamsel_host.h"
int main(void) {
    TamselText t = NULL;
    const char* data;
    size_t length;
    if (tamsel_symb(&t, 'z', 4) != TAMSEL_OK || tamsel_text_data(t, &data, &length) != TAMSEL_OK) return 1;
    printf("%.*s\n", (int)length, data);
    return tamsel_text_release(&t) == TAMSEL_OK && length == 4 && memcmp(data, "zzzz", 4) == 0 ? 0 : 1;
}
C
    cat >"$work/consumer/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.20)
project(consumer C CXX)
find_package(Tamsel $version REQUIRED)
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE Tamsel::TamselHost)
CM
    if cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/consumer.log" 2>&1 &&
       cmake --build "$work/consumer/build" >>"$work/consumer.log" 2>&1 &&
       [[ $(LD_LIBRARY_PATH=$libdir "$work/consumer/build/consumer") == zzzz ]]; then
        ok "find_package(Tamsel) from the .deb"
    else
        fail "find_package(Tamsel) from the .deb:"$'\n'"$(tail -20 "$work/consumer.log")"
    fi
    # (-rpath-link: the libraries' own dependencies lie in the throwaway root,
    # not in the folders the linker searches.)
    # shellcheck disable=SC2046
    if cc -o "$work/consumer/pc" "$work/consumer/main.c" -Wl,-rpath-link,"$libdir" \
            $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs tamsel-host) >"$work/pc.log" 2>&1 &&
       [[ $(LD_LIBRARY_PATH=$libdir "$work/consumer/pc") == zzzz ]]; then
        ok "pkg-config tamsel-host from the .deb"
    else
        fail "pkg-config tamsel-host from the .deb:"$'\n'"$(cat "$work/pc.log")"
    fi
    for pc in tamsel tamsel-host tamsel-tool; do
        [[ $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --modversion $pc) == "$version" ]] ||
            fail "pkg-config --modversion $pc is not $version"
    done
    check_deb_editors
fi

# ---- Python wheel ---------------------------------------------------------------
wheel=$out/tamsel-$version-py3-none-any.whl
if [[ ! -f $wheel ]]; then
    fail "no $wheel"
else
    # The listing taken whole first: grep -q stops reading at its match, and
    # the writer's broken pipe would fail the pipeline (pipefail).
    listing=$("$python" -m zipfile -l "$wheel")
    grep -q "tamsel-$version.dist-info/LICENSE" <<<"$listing" || fail "the wheel carries no LICENSE"
    "$python" - "$wheel" "$version" <<'PY' || fail "the wheel's metadata"
import sys, zipfile
wheel, version = sys.argv[1:]
with zipfile.ZipFile(wheel) as z:
    name = next(n for n in z.namelist() if n.endswith(".dist-info/METADATA"))
    meta = z.read(name).decode()
assert "\nVersion: %s\n" % version in meta, "version"
assert "\nLicense: MIT\n" in meta and "License :: OSI Approved :: MIT License" in meta, "licence"
PY
    "$python" -m venv "$work/venv"
    if "$work/venv/bin/python" -m pip install --quiet --no-index --no-deps "$wheel" >"$work/pip.log" 2>&1; then
        # The .deb's library, from the throwaway root (its dependencies
        # beside it, where the loader of an installed system finds them).
        example=$root/usr/share/tamsel/examples/dl8_modem.tsl
        walked=0
        for args in "" "--json"; do
            # shellcheck disable=SC2086
            (cd "$work" && LD_LIBRARY_PATH=$libdir TAMSEL_LIBRARY_PATH=$libdir/libTamselHost.so.${version%.*} \
                 "$work/venv/bin/python" -m tamsel $args "$example") >"$work/py.out" 2>&1
            # shellcheck disable=SC2086
            LD_LIBRARY_PATH=$libdir "$root/usr/bin/tamsel" $args "$example" >"$work/deb.out" 2>&1
            if cmp -s "$work/py.out" "$work/deb.out" && [[ -s $work/py.out ]]; then
                walked=$((walked + 1))
            else
                fail "the wheel's walk of the example $args differs from tamsel's:"$'\n'"$(head -5 "$work/py.out")"
            fi
        done
        ((walked == 2)) && ok "the wheel, installed offline into a fresh environment, walks the example as tamsel does"
        (cd "$work" && LD_LIBRARY_PATH=$libdir TAMSEL_LIBRARY_PATH=$libdir \
             "$work/venv/bin/python" -c 'import sys, tamsel; sys.exit(tamsel.__version__ != sys.argv[1])' "$version") ||
            fail "the installed wheel's version is not $version"
    else
        fail "the wheel does not install offline:"$'\n'"$(cat "$work/pip.log")"
    fi
fi

# ---- Platform wheel ------------------------------------------------------------
# Alone in a fresh environment, nothing else of Tamsel where the loader looks;
# its console script and python -m tamsel beside the .deb's tamsel.
platform_wheel=$(ls "$out"/tamsel-"$version"-py3-none-manylinux_*.whl 2>/dev/null | head -n 1)
if [[ -z $platform_wheel ]]; then
    fail "no platform wheel in $out"
elif [[ -z $deb ]]; then
    fail "the platform wheel is checked beside the .deb's tamsel, and there is no .deb"
elif bash "$src/python/tests/wheel_test.sh" "$python" "$platform_wheel" "$src" "$root/usr/bin/tamsel" "$libcopy" \
        >"$work/platform_wheel.log" 2>&1; then
    ok "$(basename "$platform_wheel"): alone in a fresh environment; its console script prints what tamsel prints"
else
    fail "the platform wheel:"$'\n'"$(tail -30 "$work/platform_wheel.log")"
fi
check_vsix

echo "packages checked: $failures failures"
exit $((failures > 0))

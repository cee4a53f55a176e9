#!/usr/bin/env bash
# Builds msvc_host.exe for the MSVC ABI with clang and lld-link, against the
# MSVC import libraries of a build or of an unpacked release zip.
#   build_host.sh ARCH INCLUDE_DIR LIB_DIR OUT_EXE
# ARCH is i686 or x86_64; LIB_DIR holds Tamsel.lib, TamselHost.lib and
# TamselMM.lib.  The system's functions come from an import library made
# here from kernel32.def: no header or library of a toolchain's Windows SDK
# is needed.
set -euo pipefail
arch=$1 include=$2 libdir=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
find_tool() { for t in "$@"; do command -v "$t" && return; done; echo "build_host.sh: none of $* found" >&2; exit 1; }
clang=$(find_tool clang clang-14)
lld_link=$(find_tool lld-link lld-link-14)
dlltool=$(find_tool llvm-dlltool llvm-dlltool-14)
case $arch in
    i686) machine=i386 link_machine=x86 ;;
    x86_64) machine=i386:x86-64 link_machine=x64 ;;
    *) echo "build_host.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

def=$work/kernel32.def
if [[ $arch == x86_64 ]]; then sed 's/@[0-9]*$//' "$here/kernel32.def" >"$def"; else cp "$here/kernel32.def" "$def"; fi
"$dlltool" -m "$machine" -d "$def" -D KERNEL32.dll -l "$work/kernel32.lib" -k

"$clang" --target="$arch-pc-windows-msvc" -std=c11 -O1 -ffreestanding -fno-builtin -fno-stack-protector \
    -Wall -Wextra -Werror -I"$include" -c "$here/msvc_host.c" -o "$work/msvc_host.obj"
"$lld_link" -nologo -machine:"$link_machine" -subsystem:console -entry:host_main -nodefaultlib \
    -out:"$out" "$work/msvc_host.obj" "$libdir/Tamsel.lib" "$libdir/TamselHost.lib" "$libdir/TamselMM.lib" \
    "$work/kernel32.lib"

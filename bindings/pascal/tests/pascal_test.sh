#!/usr/bin/env bash
# The Pascal unit with Free Pascal:
#   1. check_unit.py holds its routine names, calling conventions and
#      32-bit Windows argument bytes to the headers and the .def files;
#   2. layout.pas, built with the unit, prints the sizes and offsets of the
#      boundary's records, which must be those the C compiler gives
#      (layout.c, built by CMake); linking it resolves every routine;
#   3. host.pas walks a script, fills a placeholder, meets failures as
#      statuses and calls the library's routines directly; what it prints
#      must be host.expected.
#   pascal_test.sh FPC PYTHON SOURCE_DIR LIBRARY_DIR LAYOUT_C
set -euo pipefail
fpc=$1 python=$2 source=$3 libdir=$4 layout_c=$5
if [[ $fpc == *NOTFOUND* ]] || ! command -v "$fpc" >/dev/null; then
    echo "no Free Pascal compiler (fpc): scripts/deps.sh linux installs it"
    exit 77
fi
unit=$source/bindings/pascal
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" "$unit/tests/check_unit.py" "$unit/Tamsel.pas" "$source"

build() {  # PROGRAM.pas: built into the work folder, warnings are errors
    "$fpc" -vw -Sew -Fu"$unit" -Fl"$libdir" -k-rpath="$libdir" -FE"$work" -FU"$work" "$unit/tests/$1" \
        >"$work/fpc.log" 2>&1 || { cat "$work/fpc.log"; exit 1; }
}

build layout.pas
"$layout_c" >"$work/c_layout"
"$work/layout" >"$work/pascal_layout"
diff -u "$work/c_layout" "$work/pascal_layout" || { echo "the Pascal records differ from the C ones"; exit 1; }
echo "$(wc -l <"$work/c_layout") sizes, offsets and constants agree with the C headers"

build host.pas
"$work/host" >"$work/host_output" || { cat "$work/host_output"; echo "the Pascal host failed"; exit 1; }
diff -u "$unit/tests/host.expected" "$work/host_output" || { echo "the Pascal host printed otherwise"; exit 1; }
echo "the Pascal host works"

#!/usr/bin/env bash
# The export tables of the Windows modules (and of TamselTool.dll, the
# command's library, where the build has it), as objdump -p shows them.
#   check_module_exports.sh def OBJDUMP DIR SOURCE_DIR
#       each module in DIR exports the names of its .def file, undecorated,
#       nothing else, and under the ordinal the list gives where it gives one
#   check_module_exports.sh pair OBJDUMP_A DIR_A OBJDUMP_B DIR_B
#       the modules in DIR_A and DIR_B (the 32- and the 64-bit build) export
#       the same names under the same ordinals
set -euo pipefail
status=0
fail() { echo "$*"; status=1; }

modules="Tamsel TamselMM KervProc TamselHost"
def_of() {  # def_of MODULE SOURCE_DIR
    case $1 in
        Tamsel) echo "$2/src/tamsel/Tamsel.def" ;;
        TamselMM) echo "$2/src/mm/TamselMM.def" ;;
        KervProc) echo "$2/src/kervproc/KervProc.def" ;;
        TamselHost) echo "$2/src/host/TamselHost.def" ;;
        TamselTool) echo "$2/tools/tamsel/TamselTool.def" ;;
    esac
}

# "name:ordinal" of every export of a module, sorted.
exports_of() {  # exports_of OBJDUMP DLL
    local dump base
    dump=$("$1" -p "$2")
    base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p' <<<"$dump")
    [[ -n "$base" ]] || { echo "no export table in $2" >&2; return 1; }
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\2:\1/p' |
        awk -F: -v base="$base" '{print $1 ":" $2 + base}' | sort
}

case ${1:-} in
    def)
        objdump=$2 dir=$3 src=$4
        [[ -f $dir/TamselTool.dll ]] && modules+=" TamselTool"
        for m in $modules; do
            got=$(exports_of "$objdump" "$dir/$m.dll")
            names=$(cut -d: -f1 <<<"$got")
            want=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*=.*/\1/p' "$(def_of "$m" "$src")" | sort)
            [[ "$names" == "$want" ]] ||
                fail "$m.dll exports other names than its list:"$'\n'"$(diff <(echo "$want") <(echo "$names") || true)"
            # NAME = NAME@BYTES @ORD: the ordinal the list fixes.
            while read -r name ordinal; do
                grep -qx "$name:$ordinal" <<<"$got" || fail "$m.dll: $name is not under ordinal $ordinal"
            done < <(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*=[^@]*@[0-9]*[[:space:]]*@\([0-9]*\).*/\1 \2/p' \
                         "$(def_of "$m" "$src")")
            echo "$m.dll: $(wc -l <<<"$got") exports as listed"
        done ;;
    pair)
        [[ -f $3/TamselTool.dll && -f $5/TamselTool.dll ]] && modules+=" TamselTool"
        for m in $modules; do
            a=$(exports_of "$2" "$3/$m.dll")
            b=$(exports_of "$4" "$5/$m.dll")
            [[ "$a" == "$b" ]] ||
                fail "$m.dll: the two builds' exports differ:"$'\n'"$(diff <(echo "$a") <(echo "$b") || true)"
            [[ -n "$a" ]] || fail "$m.dll: no exports"
            echo "$m.dll: $(wc -l <<<"$a") names and ordinals alike"
        done ;;
    *) echo "usage: check_module_exports.sh def OBJDUMP DIR SOURCE_DIR | pair OBJDUMP_A DIR_A OBJDUMP_B DIR_B" >&2; exit 2 ;;
esac
exit $status

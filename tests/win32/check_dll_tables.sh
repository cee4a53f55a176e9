#!/usr/bin/env bash
# The export and import tables of the Windows modules: Tamsel.dll exports the
# routines under their names, undecorated, and their ordinals, and nothing
# else; it imports the memory manager's operations and HexToInt by name; a
# host linked with the import library imports the routines by name; no module
# needs a DLL of the compiler's run-time.
#   check_dll_tables.sh OBJDUMP DIR
set -euo pipefail
objdump=$1
dir=$2
status=0
fail() { echo "$*"; status=1; }

# name:ordinal of every routine the library exports.
expected="FindSysMacro:1 Symb:2 SortDynamicMacroses:3 ProcessMacros:4 LineRead:5 Identifer:6 GetStrValue:7 FindMacroInStack:8 DeleteSpacing:9 DeleteDynamicMacros:10 ApplCommand:11 AddDynamicMacros:12"

dump=$("$objdump" -p "$dir/Tamsel.dll")
base=$(sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p' <<<"$dump")
# Lines "[ i] Name" of the name table: i + base is the ordinal.
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
          sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\2:\1/p' |
          awk -F: -v base="${base:-0}" '{print $1 ":" $2 + base}' | sort)
want=$(tr ' ' '\n' <<<"$expected" | sort)
[[ "$exports" == "$want" ]] || fail "exports differ from the list:" $'\n'"$(diff <(echo "$want") <(echo "$exports") || true)"

# Imports of Tamsel.dll, by module: the members are imported by name.
imports_of() {  # imports_of MODULE: the names imported from it
    sed -n "/DLL Name: $1\$/,/^\$/p" <<<"$dump" | awk 'NR > 2 && NF >= 3 {print $3}' | sort
}
for f in TamselFreeMem TamselGetMem TamselReallocMem; do
    grep -qx "$f" <<<"$(imports_of TamselMM.dll)" || fail "Tamsel.dll does not import $f by name from TamselMM.dll"
done
if [[ -f "$dir/KervProc.dll" ]]; then
    grep -qx HexToInt <<<"$(imports_of KervProc.dll)" || fail "Tamsel.dll does not import HexToInt by name from KervProc.dll"
fi

# A host linked with the import library binds every routine by its name.
if [[ -f "$dir/tamsel_tests.exe" ]]; then
    dump=$("$objdump" -p "$dir/tamsel_tests.exe")
    bound=$(imports_of Tamsel.dll | tr '\n' ' ')
    for r in $(tr ' ' '\n' <<<"$expected" | cut -d: -f1); do
        grep -qw -- "$r" <<<"$bound" || fail "tamsel_tests.exe does not import $r by name"
    done
fi

# TamselHost.dll exports the names of its export list, undecorated, and
# binds the twelve routines of Tamsel.dll by name.
if [[ -f "$dir/TamselHost.dll" ]]; then
    def=$(dirname "$0")/../../src/host/TamselHost.def
    dump=$("$objdump" -p "$dir/TamselHost.dll")
    host_exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
                   sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
    host_want=$(sed -n 's/^[[:space:]]*\([a-z_]*\) = .*/\1/p' "$def" | sort)
    [[ "$host_exports" == "$host_want" ]] ||
        fail "TamselHost.dll exports differ from TamselHost.def:" $'\n'"$(diff <(echo "$host_want") <(echo "$host_exports") || true)"
    bound=$(imports_of Tamsel.dll | tr '\n' ' ')
    for r in $(tr ' ' '\n' <<<"$expected" | cut -d: -f1); do
        grep -qw -- "$r" <<<"$bound" || fail "TamselHost.dll does not import $r by name"
    done
fi

# TamselTool.dll exports the names of its export list, undecorated.
if [[ -f "$dir/TamselTool.dll" ]]; then
    def=$(dirname "$0")/../../tools/tamsel/TamselTool.def
    tool_exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$("$objdump" -p "$dir/TamselTool.dll")" |
                   sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
    tool_want=$(sed -n 's/^[[:space:]]*\([a-z_]*\) = .*/\1/p' "$def" | sort)
    [[ "$tool_exports" == "$tool_want" ]] ||
        fail "TamselTool.dll exports differ from TamselTool.def:" $'\n'"$(diff <(echo "$tool_want") <(echo "$tool_exports") || true)"
fi

for m in "$dir"/Tamsel.dll "$dir"/TamselMM.dll "$dir"/KervProc.dll "$dir"/TamselHost.dll "$dir"/TamselTool.dll "$dir"/*.exe; do
    [[ -f "$m" ]] || continue
    if "$objdump" -p "$m" | grep -Ei 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)'; then
        fail "$(basename "$m") needs a DLL of the compiler's run-time"
    fi
done

echo "exports of Tamsel.dll:"; sed 's/^/  /' <<<"$exports"
exit $status

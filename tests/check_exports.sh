#!/usr/bin/env bash
# The shared library exports the boundary routines and the failure classes'
# type information, and no internal name.
set -euo pipefail
build=$1
lib=$(ls "$build"/lib/libTamsel.so.* | head -n 1)
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
expected_routines="AddDynamicMacros ApplCommand DeleteDynamicMacros DeleteSpacing FindMacroInStack FindSysMacro GetStrValue Identifer LineRead ProcessMacros SortDynamicMacroses Symb"
status=0
for s in $symbols; do
  case "$s" in
    _ZTIN6tamsel*|_ZTSN6tamsel*|_ZTVN6tamsel*|_ZN6tamsel*ErrorD[012]Ev) ;;  # failure classes
    *)
      if ! grep -qw -- "$s" <<<"$expected_routines"; then
        echo "unexpected export: $s"; status=1
      fi ;;
  esac
done
for r in AddDynamicMacros ApplCommand DeleteDynamicMacros DeleteSpacing FindMacroInStack FindSysMacro GetStrValue Identifer LineRead ProcessMacros SortDynamicMacroses Symb; do
  grep -qx -- "$r" <<<"$symbols" || { echo "missing export: $r"; status=1; }
done
grep -q '^_ZTIN6tamsel5ErrorE$' <<<"$symbols" || { echo "missing type information of tamsel::Error"; status=1; }
echo "exports:"; grep -v '^_Z' <<<"$symbols" | sed 's/^/  /'
exit $status

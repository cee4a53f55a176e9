#!/usr/bin/env bash
# Loads the Vim syntax and file type detection of editors/vim into vim or
# Neovim, headless and without the user's settings, and checks the syntax
# groups of a sample script and of the example script (vim_test.vim).  With
# --installed DIR the runtime path is left as the editor has it, the three
# files must have been read from DIR and the example is the installed one
# (installed_test.sh lays a package's files over /usr).
# Usage: vim_test.sh vim|nvim SOURCE_DIR [--installed DIR]
set -euo pipefail
editor="$1" source="$2"
command -v "$editor" >/dev/null || { echo "$editor is missing (scripts/deps.sh editors installs it)" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export TAMSEL_SOURCE="$source" TAMSEL_VIM_RTP="$source/editors/vim" TAMSEL_VIM_OUT="$out" TAMSEL_VIM_INSTALLED= \
       TAMSEL_VIM_EXAMPLE="$source/examples/dl8_modem.tsl"
if [[ ${3:-} == --installed ]]; then
    TAMSEL_VIM_RTP= TAMSEL_VIM_INSTALLED=$4 TAMSEL_VIM_EXAMPLE=/usr/share/tamsel/examples/dl8_modem.tsl
fi
case "$editor" in
    vim)  vim -es -N -u NONE -i NONE -S "$source/editors/tests/vim_test.vim" </dev/null >/dev/null 2>"$out.err" || true ;;
    nvim) nvim --headless -es -u NONE -i NONE -S "$source/editors/tests/vim_test.vim" </dev/null >/dev/null 2>"$out.err" || true ;;
    *) echo "vim_test.sh: unknown editor $editor" >&2; exit 2 ;;
esac
cat "$out" >&2 || true
# Anything the editor said on its error output is a failure too.
if [[ -s "$out.err" ]]; then
    echo "FAIL $editor wrote on its error output:" >&2
    cat "$out.err" >&2
    rm -f "$out.err"
    exit 1
fi
rm -f "$out.err"
[[ "$(tail -n 1 "$out" 2>/dev/null)" == passed ]]

#!/usr/bin/env bash
# tamsel lsp as a program on every platform (under Wine for the Windows
# build): a session in raw frames through a pipe, its answers read back.
# Usage: lsp_smoke.sh TAMSEL [EMULATOR...]
set -euo pipefail
export LC_ALL=C
tamsel=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
uri='file:///s/modem.tsl'
text='define \"<CR>\" | #0D\ndevok \"OK<CR>\"\ndeverror \"E<CRL>\"\n'
{
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"'$uri'","languageId":"tamsel","version":1,"text":"'"$text"'"}}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"'$uri'"},"position":{"line":1,"character":11}}}'
    frame '{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"'$uri'"},"position":{"line":9,"character":0}}}'
    frame 'not json'
    frame '{"jsonrpc":"2.0","id":4,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
} > "$work/in"

status=0
"$@" "$tamsel" lsp < "$work/in" > "$work/out" 2> "$work/err" || status=$?
fail() { echo "FAIL: $1"; echo "--- output:"; cat "$work/out"; echo; echo "--- errors:"; cat "$work/err"; exit 1; }
[[ $status -eq 0 ]] || fail "exit status $status after shutdown and exit"
grep -q '"id":1,"result":{"capabilities":' "$work/out" || fail "no answer to initialize"
grep -q '"id":2,"result":{"contents":{"kind":"plaintext","value":"\\"<CR>\\" = \\"\\\\r\\"' "$work/out" || fail "no hover of <CR>"
grep -q '"id":3,"error":{"code":-32602' "$work/out" || fail "no error for a line past the end"
grep -q '"id":null,"error":{"code":-32700' "$work/out" || fail "no parse error"
grep -q '"method":"textDocument/publishDiagnostics".*"code":"undefined-macro"' "$work/out" || fail "no diagnostics"
grep -q '"id":4,"result":null' "$work/out" || fail "no answer to shutdown"
# Every message framed: the lengths add up to the whole output.
total=0
while IFS= read -r n; do total=$((total + n)); done < <(grep -ao 'Content-Length: [0-9]*' "$work/out" | cut -d' ' -f2)
heads=$(grep -ao 'Content-Length: [0-9]*' "$work/out" | awk '{ s += length($0) + 4 } END { print s }')
[[ $((total + heads)) -eq $(wc -c < "$work/out") ]] || fail "the output is not a sequence of frames"
# A Content-Length of 1 GiB from a client of a process bound to 800 MB of
# address space: no room is taken before the body comes, so the input's end
# ends the server as usual (status 1), not an allocation failure.  Only
# natively, and where the program starts under such a bound at all (a
# sanitizer's shadow memory does not fit it).
if [[ $# -eq 0 ]] && (ulimit -v 800000 && "$tamsel" --version) >/dev/null 2>&1; then
    big=0
    printf 'Content-Length: 1073741824\r\n\r\n{"jsonrpc": "2.0"' |
        (ulimit -v 800000 && exec "$tamsel" lsp) > "$work/big.out" 2> "$work/big.err" || big=$?
    [[ $big -eq 1 ]] || { cat "$work/big.err"; fail "exit status $big after a 1 GiB Content-Length under a bound of 800 MB"; }
fi
echo "lsp smoke: all answers"

# What the command-line tests share, sourced by each: a work folder removed
# at the end, failures counted, and a case run and compared.  The sourcing
# script sets `tamsel`, `runner` (the command that runs a program of a cross
# build, or none) and `subcommand` (the words put before every case's
# arguments, or none) first.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run [ARG...]: runs tamsel with standard input from $work/in (empty unless a
# case wrote it); sets status, leaves the outputs in $work/out and $work/err.
run() {
    [[ -f $work/in ]] || : >"$work/in"
    "${runner[@]}" "$tamsel" "${subcommand[@]}" "$@" <"$work/in" >"$work/out" 2>"$work/err"
    status=$?
    rm -f "$work/in"
}

input() { printf -- "$1" >"$work/in"; }  # a printf format, like script's

# expect NAME STATUS STDOUT STDERR: the last run gave exactly these (STDOUT
# and STDERR as printf formats; STDERR "-usage" means the usage follows the
# first line, and STDERR ending in "..." is a prefix of the error).
expect() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    [[ $status -eq $want_status ]] || fail "$name: exit status $status, expected $want_status ($(cat "$work/err"))"
    printf -- "$want_out" >"$work/want_out"
    cmp -s "$work/out" "$work/want_out" || fail "$name: output $(od -c "$work/out" | head -5), expected $(od -c "$work/want_out" | head -5)"
    local err
    err=$(cat "$work/err")
    if [[ $want_err == *-usage ]]; then
        [[ $(head -n 1 "$work/err") == "$(printf -- "${want_err%-usage}")" ]] || fail "$name: error '$err', expected '${want_err%-usage}' and the usage"
        grep -q '^usage: tamsel' "$work/err" || fail "$name: no usage after the error"
    elif [[ $want_err == *... ]]; then
        [[ $err == "$(printf -- "${want_err%...}")"* ]] || fail "$name: error '$err', expected '${want_err%...}...'"
    else
        [[ $err == "$(printf -- "$want_err")" ]] || fail "$name: error '$err', expected '$want_err'"
    fi
}

#!/usr/bin/env bash
# The platform wheel as a Python user takes it: installed alone into a fresh
# virtual environment, with no library of Tamsel anywhere the system's loader
# looks and no LD_LIBRARY_PATH or TAMSEL_LIBRARY_PATH, outside the source
# tree.  There:
#   * the package loads the libraries it carries, and they need nothing but
#     the C library (ldd finds every dependency among the system's own C
#     library objects and the wheel's files);
#   * a walk, its failures, a fill's failure, check() and its open failures;
#   * python -m tamsel and the tamsel console script beside COMMAND over the
#     golden files and the command's failures: the same standard output,
#     standard error and exit status, byte for byte.
#   wheel_test.sh PYTHON WHEEL SOURCE_DIR COMMAND [COMMAND_LIBRARY_PATH]
set -uo pipefail
python=$1 wheel=$(realpath "$2") src=$(cd "$3" && pwd) command=$(realpath "$4") command_libs=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

if ldconfig -p 2>/dev/null | grep -q 'libTamsel'; then
    echo "a Tamsel library is installed where the system's loader finds it: this check needs a machine without one"
    exit 1
fi
"$python" -m venv "$work/venv" || exit 1
"$work/venv/bin/python" -m pip install --quiet --no-index --no-deps "$wheel" >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log"; exit 1; }
venv=$work/venv
mkdir "$work/run"
# The clean environment every use of the wheel runs in.
clean=(env -i PATH="$venv/bin:/usr/bin:/bin" HOME="$work/run" LC_ALL=C.UTF-8 PYTHONDONTWRITEBYTECODE=1)
site=$("${clean[@]}" "$venv/bin/python" -c 'import tamsel, os; print(os.path.dirname(tamsel.__file__))')
[[ $site == "$venv/"* ]] || fail "tamsel is imported from $site, not the environment"

# The libraries it loads are its own, and need the C library alone.
loaded=$(cd "$work/run" && "${clean[@]}" "$venv/bin/python" -c '
import tamsel, tamsel._tool as t
print(tamsel.library_path)
t.tool()
import ctypes, ctypes.util
with open("/proc/self/maps") as m:
    print("\n".join(sorted({l.split()[-1] for l in m if "libTamsel" in l or "libKervProc" in l})))')
while read -r f; do
    [[ $f == "$site/"* ]] || fail "loaded $f, which is not the wheel's"
done <<<"$loaded"
[[ $(grep -c . <<<"$loaded") -ge 6 ]] || fail "loaded only: $loaded"
for lib in "$site"/lib*.so.*; do
    deps=$(env -i ldd "$lib")
    while read -r line; do
        [[ -z $line ]] && continue
        case $line in
        *"not found"*) fail "$(basename "$lib"): $line" ;;
        "statically linked") ;;  # needs no library at all
        linux-vdso*|*ld-linux*|libc.so.6*|libm.so.6*|libpthread.so.0*|libdl.so.2*|libgcc_s.so.1*) ;;
        *" => $site/"*) ;;
        *) fail "$(basename "$lib") needs $line" ;;
        esac
    done <<<"$deps"
done
((failures == 0)) && ok "the wheel's package loads the libraries it carries, which need the C library (and libgcc_s) alone"

# The walk, its failures (raised by the library, caught by the C surface:
# the C++ run-time inside each library), a fill's failure, check().
if (cd "$work/run" && "${clean[@]}" "$venv/bin/python" - "$src" <<'PY'); then
import json, os, sys, tamsel
src = sys.argv[1]
example = tamsel.example_path()
commands = [list(c[:3]) + [c.command.decode("latin-1")] for c in tamsel.walk(example)]
with open(os.path.join(src, "tests", "golden", "dl8_modem.json"), encoding="utf-8") as f:
    want = [[c["line"], c["number"], c["keyword"], c["command"]] for c in json.load(f)["commands"]]
assert commands == want, (commands[:2], want[:2])
try:
    list(tamsel.walk(b'devok "a"\ndevok "%$%q..1$x%0%"\n'))
    raise SystemExit("no ConvertError")
except tamsel.ConvertError as e:
    assert str(e) == "<memory>:2: 'q' is not a valid integer value", str(e)
try:
    tamsel.fill(b"AT%nn%", "abc")
    raise SystemExit("no VariantConversionError")
except tamsel.VariantConversionError as e:
    assert e.message == "Invalid variant type conversion", e.message
assert tamsel.fill(b"AT%nn%", 7) == b"AT07"
assert tamsel.check(example) == []
found = tamsel.check(os.path.join(src, "tests", "golden", "mistakes.tsl"))
assert found and all(d.file for d in found), found[:2]
try:
    tamsel.check("no-such.tsl")
    raise SystemExit("no ScriptNotFoundError")
except tamsel.ScriptNotFoundError as e:
    assert e.errno == 2
with tamsel.Tables() as t:
    t.dynamic["<CR>"] = "\r"
    assert t.expand("x<CR>") == b"x\r"
PY
    ok "in the environment: the walk, its failures, a fill, check()"
else
    fail "the package in the environment"
fi

# python -m tamsel and the console script beside the command.
[[ -x $venv/bin/tamsel ]] || fail "no tamsel console script in the environment"
cp "$src/examples/dl8_modem.tsl" "$work/run/"
cases=(
    "examples|dl8_modem.tsl"
    "examples|--json dl8_modem.tsl"
    "examples|dl8_modem.tsl --fill nn=7 --fill b=text:1,2,3,4,5,6,7,8 --fill p=8,7,6,5,4,3,2,1"
    "examples|get settimeout dl8_modem.tsl"
    "examples|get --fill nn=5 settimeout dl8_modem.tsl"
    "examples|macros dl8_modem.tsl"
    "examples|check dl8_modem.tsl"
    "empty|"
    "empty|--json"
    "empty|--version"
    "empty|--help"
    "empty|--nope"
    "empty|no-such.tsl"
    "empty|check no-such.tsl"
    "empty|get nokeyword"
    "empty|fill AT%nn% nn=7"
    "empty|fill AT%nn% nn=text:abc"
    "empty|expand %\$%1..3\$x%0%"
    "stdin|-"
    "golden|check faults.tsl"
    "golden|check mistakes.tsl"
    "golden|check --json mistakes.tsl"
    "golden|check second_pass.tsl"
    "golden|check --format=sarif second_pass.tsl"
    "golden|check --json second_pass_more.tsl"
)
mkdir "$work/empty"
same=0
for c in "${cases[@]}"; do
    where=${c%%|*} args=${c#*|}
    case $where in
    examples) dir=$src/examples ;;
    golden) dir=$src/tests/golden ;;
    *) dir=$work/empty ;;
    esac
    input=/dev/null
    [[ $where == stdin ]] && input=$src/examples/dl8_modem.tsl
    # shellcheck disable=SC2086
    (cd "$dir" && env ${command_libs:+LD_LIBRARY_PATH=$command_libs} "$command" $args <"$input" >"$work/want.out" 2>"$work/want.err")
    want=$?
    for how in module script; do
        run=("$venv/bin/python" -m tamsel)
        [[ $how == script ]] && run=("$venv/bin/tamsel")
        # shellcheck disable=SC2086
        (cd "$dir" && "${clean[@]}" "${run[@]}" $args <"$input" >"$work/got.out" 2>"$work/got.err")
        got=$?
        if [[ $got != "$want" ]] || ! cmp -s "$work/want.out" "$work/got.out" || ! cmp -s "$work/want.err" "$work/got.err"; then
            fail "$how '$args': status $got (the command: $want)"$'\n'"$(diff "$work/want.out" "$work/got.out" | head -5)"$'\n'"$(diff "$work/want.err" "$work/got.err" | head -5)"
        else
            same=$((same + 1))
        fi
    done
done
((same == 2 * ${#cases[@]})) && ok "python -m tamsel and the console script print what the command prints, with its statuses (${#cases[@]} cases)"

echo "wheel checked: $failures failures"
exit $((failures > 0))

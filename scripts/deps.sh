#!/usr/bin/env bash
# Installs the Debian packages a build needs when they are missing.
# Usage: scripts/deps.sh linux|windows|windows64|package|fuzz|peer|cli-bench|editors|lsp|web ...
# (lsp also installs the npm packages of the language server's tests, from
# tests/lsp/package-lock.json, once the Debian packages are in; web those of
# the playground, from web/package-lock.json.)
# When another installation holds the package manager's lock, waits for it
# up to TAMSEL_APT_LOCK_TIMEOUT seconds (default 600), then stops saying so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

need=()
want() {  # want PACKAGE: queue it unless dpkg already has it installed
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" || need+=("$1")
}

for group in "$@"; do
    case "$group" in
        linux)
            for p in cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev pkg-config perl \
                     python3 python3-pytest python3-setuptools python3-pip python3-venv python3-wheel python3-mypy \
                     man-db groff-base bash-completion fp-compiler; do want "$p"; done ;;
        windows)
            if ! dpkg --print-foreign-architectures | grep -qx i386; then
                if [[ $(id -u) -ne 0 ]]; then sudo dpkg --add-architecture i386; else dpkg --add-architecture i386; fi
            fi
            for p in g++-mingw-w64-i686 wine wine32:i386; do want "$p"; done ;;
        windows64)  # the 64-bit Windows build, run under Debian's 64-bit Wine
            for p in g++-mingw-w64-x86-64 wine wine64 clang lld llvm; do want "$p"; done ;;
        package)  # scripts/package.sh: the MSVC import libraries and host, the packages and their checks
            for p in clang lld llvm binutils dpkg-dev file lintian unzip python3-venv python3-pip \
                     man-db pkg-config cmake; do want "$p"; done ;;
        fuzz)
            for p in clang libclang-rt-14-dev; do want "$p"; done ;;
        peer)  # the peers the benchmarks time beside tamsel: the macro processors of
               # bench/peer_job.sh, and the literal scan of bench_expansion (on x86-64)
            for p in m4 cpp python3 util-linux pkg-config; do want "$p"; done
            if [[ $(dpkg --print-architecture) == amd64 ]]; then want libhyperscan-dev; fi ;;
        editors)  # editors/: Node and npm for the grammar and extension tests, the two editors
            # A command already there counts, whatever package brought it (a
            # Node built elsewhere brings its own npm).
            command -v node >/dev/null || want nodejs
            command -v npm >/dev/null || want npm
            command -v vim >/dev/null || want vim
            command -v nvim >/dev/null || want neovim
            want python3 ;;
        cli-bench)  # bench/cli_figures.sh: GNU time for the peak memory
            for p in time python3; do want "$p"; done ;;
        lsp)  # the language server's tests: Node with the editors' protocol library, Neovim
            # A command already there counts, whatever package brought it.
            command -v node >/dev/null || want nodejs
            command -v npm >/dev/null || want npm
            command -v nvim >/dev/null || want neovim
            npm_lsp=1 ;;
        web)  # the playground: the WebAssembly build (emscripten), its page's
            # bundler and editor (npm), the browser its tests drive, zip for its package
            command -v node >/dev/null || want nodejs
            command -v npm >/dev/null || want npm
            for p in emscripten chromium zip unzip cmake make; do want "$p"; done
            npm_web=1 ;;
        *) echo "deps.sh: unknown group $group" >&2; exit 2 ;;
    esac
done

lock_timeout=${TAMSEL_APT_LOCK_TIMEOUT:-600}
deadline=$((SECONDS + lock_timeout))
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
# apt-get ARGS..., retried while the package manager's lock is held by
# another process, until the deadline.
apt_get() {
    local err status waited=0
    err=$(mktemp)
    while :; do
        status=0
        $SUDO apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" 2>"$err" || status=$?
        if ((status == 0)) || ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
            cat "$err" >&2
            rm -f "$err"
            return "$status"
        fi
        if ((SECONDS >= deadline)); then
            cat "$err" >&2
            rm -f "$err"
            echo "deps.sh: the package manager stayed locked by another installation for ${lock_timeout} s;" \
                 "try again once it has finished (TAMSEL_APT_LOCK_TIMEOUT sets the wait)" >&2
            return 75
        fi
        ((waited)) || echo "deps.sh: another installation holds the package manager's lock; waiting up to ${lock_timeout} s" >&2
        waited=1
        sleep 5
    done
}

if ((${#need[@]})); then
    echo "installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_get update -qq || { status=$?; ((status == 75)) && exit 75; true; }
    apt_get install -y -qq --no-install-recommends "${need[@]}"
fi

if [[ ${npm_lsp:-} ]]; then
    lock=tests/lsp/package-lock.json
    stamp=tests/lsp/node_modules/.package-lock.json
    cd "$root"
    if [[ ! -f $stamp || $lock -nt $stamp ]]; then
        npm ci --prefix tests/lsp --no-audit --no-fund
    fi
fi
if [[ ${npm_web:-} ]]; then
    cd "$root"
    lock=web/package-lock.json
    stamp=web/node_modules/.package-lock.json
    if [[ ! -f $stamp || $lock -nt $stamp ]]; then
        npm ci --prefix web --prefer-offline --no-audit --no-fund
    fi
fi

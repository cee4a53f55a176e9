#!/usr/bin/env bash
# Checks the editors' files as a package or an install puts them down, under
# ROOT as they would lie under / (dpkg -x of the .deb, or DESTDIR=ROOT
# cmake --install --prefix /usr):
#   - the grammars in ROOT/usr/share/tamsel/editors and the Vim files in
#     ROOT/usr/share/vim/vimfiles and ROOT/usr/share/nvim/site, each the very
#     file of editors/;
#   - vim and Neovim, started headless with no settings of a user's and
#     their runtime paths as Debian builds them, find the files at /usr:
#     ROOT/usr is laid over /usr (an overlay, read-only) in a mount namespace
#     of the test's own, so nothing is installed on the machine.  They open a
#     .tsl script, read back the syntax groups at known places
#     (vim_test.vim) and must have read the three files from the installed
#     folder.
# Usage: installed_test.sh ROOT SOURCE_DIR
#        installed_test.sh --install BUILD_DIR CMAKE SOURCE_DIR
#          (installs the build first: DESTDIR=a fresh ROOT cmake --install
#          BUILD_DIR --prefix /usr, the layout of the Debian package)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ $1 == --install ]]; then
    build=$2 cmake=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    DESTDIR=$work/root "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    bash "$0" "$work/root" "$4"
    exit
fi
root=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

vim_dir=usr/share/vim/vimfiles nvim_dir=usr/share/nvim/site
expected=(usr/share/tamsel/editors/tamsel.tmLanguage.json:editors/tamsel.tmLanguage.json
          usr/share/tamsel/editors/tamsel.markdown.tmLanguage.json:editors/tamsel.markdown.tmLanguage.json)
for kind in syntax ftdetect ftplugin; do
    expected+=("$vim_dir/$kind/tamsel.vim:editors/vim/$kind/tamsel.vim" "$nvim_dir/$kind/tamsel.vim:editors/vim/$kind/tamsel.vim")
done
for pair in "${expected[@]}"; do
    installed=${pair%%:*} from=${pair#*:}
    if [[ ! -f $root/$installed ]]; then
        fail "/$installed is not installed"
    elif ! cmp -s "$root/$installed" "$source/$from"; then
        fail "/$installed differs from $from"
    fi
done
((failures == 0)) || exit 1

# A mount namespace: as root directly, otherwise in a user namespace of its own.
if unshare -m true 2>/dev/null; then
    namespace=(unshare -m --propagation private)
elif unshare -rm true 2>/dev/null; then
    namespace=(unshare -rm --propagation private)
else
    echo "FAIL: no mount namespace here (unshare -m, unshare -rm), so the editors cannot be shown the files at /usr" >&2
    exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for editor in vim nvim; do
    [[ $editor == vim ]] && dir=$vim_dir || dir=$nvim_dir
    # A home of nobody's and Debian's default data folders: only what lies
    # in /usr (and /etc) is found.
    if env -u XDG_DATA_DIRS -u XDG_CONFIG_DIRS -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u VIM -u VIMRUNTIME HOME="$home" \
            "${namespace[@]}" sh -c 'mount -t overlay tamsel-root -o "lowerdir=$1/usr:/usr" /usr && shift && exec "$@"' \
            sh "$root" bash "$here/vim_test.sh" "$editor" "$source" --installed "/$dir"; then
        echo "ok: $editor reads the installed files from /$dir"
    else
        fail "$editor with the files installed in /$dir"
    fi
done
exit $((failures > 0))

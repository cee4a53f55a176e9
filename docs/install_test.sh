#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the manual pages
# and the completion stand where man and bash-completion look for them, and
# that the installed pages are the ones the build made.
#   install_test.sh BUILD_DIR CMAKE
set -uo pipefail
build=$1 cmake=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
failures=0
for file in share/man/man1/tamsel.1:docs/man/tamsel.1 share/man/man5/tamsel-script.5:docs/man/tamsel-script.5; do
    installed=$prefix/${file%%:*} made=$build/${file#*:}
    cmp -s "$installed" "$made" || { echo "FAIL: $installed is not $made"; failures=$((failures + 1)); }
done
# man finds the pages by name under the prefix.
for name in tamsel tamsel-script; do
    MANWIDTH=80 MANPATH=$prefix/share/man man "$name" 2>/dev/null | grep -q '^NAME' ||
        { echo "FAIL: man $name does not find the installed page"; failures=$((failures + 1)); }
done
completion=$prefix/share/bash-completion/completions/tamsel
bash --norc -c "source '$completion' && complete -p tamsel" | grep -q -- '-F _tamsel' ||
    { echo "FAIL: $completion does not register a completion for tamsel"; failures=$((failures + 1)); }
echo "installed under $prefix: $failures failures"
exit $((failures > 0))

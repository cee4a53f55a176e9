#!/usr/bin/env bash
# Builds the editor extension: installs its npm packages as package-lock.json
# pins them (npm ci), puts the grammars of editors/ and the project's LICENSE
# beside the extension's own files, bundles the client into one script
# (bundle.js, run by the packager's prepublish step) and packages the whole
# into a .vsix.  Once the packages are installed the packaging needs no
# network.
#
# Usage: editors/vscode/build.sh [--deps-only | --no-install] [OUTPUT.vsix]
#   --deps-only   only run npm ci (the tests use its packages)
#   --no-install  package with the node_modules already there
#   OUTPUT.vsix   where the package goes; tamsel-VERSION.vsix in this folder
#                 by default
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

install=1 package=1
case "${1:-}" in
    --deps-only) package=0; shift ;;
    --no-install) install=0; shift ;;
esac
output="${1:-}"

for tool in node npm; do
    command -v "$tool" >/dev/null || { echo "build.sh: $tool is missing (scripts/deps.sh editors installs it)" >&2; exit 1; }
done

if ((install)); then
    # No install scripts: the packages the extension and the tests use have
    # none, and those of the packager's publishing helpers (a key store, a
    # signing tool) would build or fetch native code that packaging never
    # runs, from outside the lock file.
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi
((package)) || exit 0
[[ -x node_modules/.bin/vsce ]] || { echo "build.sh: node_modules lacks vsce: run it without --no-install first" >&2; exit 1; }

# The grammars have one source each in editors/ (the script grammar and the
# one for tsl fences in Markdown), and the licence one at the top of the
# tree; the package takes copies made here, which are not kept in git.
rm -rf syntaxes
mkdir -p syntaxes
cp ../tamsel.tmLanguage.json ../tamsel.markdown.tmLanguage.json syntaxes/
cp ../../LICENSE LICENSE

version=$(node -p 'require("./package.json").version')
if [[ -z "$output" ]]; then
    output="$here/tamsel-$version.vsix"
elif [[ "$output" != /* ]]; then
    output="$OLDPWD/$output"
fi
mkdir -p "$(dirname "$output")"
# The client's npm packages are in the bundle: none is packaged apart.
node_modules/.bin/vsce package --no-dependencies --out "$output" </dev/null
echo "built $output"

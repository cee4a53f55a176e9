#!/usr/bin/env bash
# Runs a command with no network, to show that it needs none: in a network
# namespace of its own where the system allows one (as root, or with user
# namespaces); elsewhere with npm told to stay offline and every proxy
# variable pointing at a closed port.
# Usage: offline.sh COMMAND [ARG]...
set -euo pipefail
if unshare -rn true 2>/dev/null; then
    exec unshare -rn "$@"
elif unshare -n true 2>/dev/null; then
    exec unshare -n "$@"
fi
echo "offline.sh: no network namespace here; npm set offline instead" >&2
export npm_config_offline=true
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9
exec "$@"

#!/usr/bin/env bash
# Installs the DAP client library the debugger's tests drive the adapter with
# (@vscode/debugadapter-testsupport from the npm registry) into a cache folder
# outside the clone, when it is not there yet, and prints the folder holding
# its node_modules. Exit status 1 when node, npm or the registry is missing.
set -euo pipefail
package=@vscode/debugadapter-testsupport@1.68.0
dir=${VELKA_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velka/npm}
installed() { [ -f "$dir/node_modules/@vscode/debugadapter-testsupport/package.json" ]; }
if ! installed; then
  command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are not installed" >&2; exit 1; }
  mkdir -p "$dir"
  # Tests running side by side install it once.
  exec 9>"$dir/.lock"
  flock 9
  installed || npm install --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error "$package" >&2
fi
echo "$dir"

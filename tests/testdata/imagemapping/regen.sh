#!/usr/bin/env bash
# Regenerates the expected decoding of each mapping file here: the typed
# list as JSON on one line, then its written YAML form, from the reference
# oracle (its `yamlrecord imagemapping` mode).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
bin=$(bash "$root/../shared/oracle/build.sh" | tail -n1)
for f in "$here"/*.yaml; do
  "$bin" yamlrecord imagemapping "$f" > "${f%.yaml}.out"
done

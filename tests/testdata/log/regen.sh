#!/usr/bin/env bash
# Regenerates logline.jsonl from the reference oracle's console writer:
#   bash tests/testdata/log/regen.sh
# Each line: level, message, error text (or null), whether NO_COLOR was set,
# and the exact line the reference writes (time fixed at 3:04PM).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ORACLE=${ORACLE:-$(bash "$here/../../../../shared/oracle/build.sh" 2>/dev/null | tail -n1)}
out="$here/logline.jsonl"
: > "$out"
emit() { # nocolor level message [error]
  local nc=$1 level=$2 msg=$3
  local line
  if [ $# -ge 4 ]; then
    line=$(NO_COLOR=$nc TZ=UTC "$ORACLE" logline "$level" "$msg" "$4"; printf x)
    jq -cn --arg l "$level" --arg m "$msg" --arg e "$4" --arg nc "$nc" --arg line "${line%x}" \
      '{level:$l,message:$m,error:$e,nocolor:($nc!=""),line:$line}' >> "$out"
  else
    line=$(NO_COLOR=$nc TZ=UTC "$ORACLE" logline "$level" "$msg"; printf x)
    jq -cn --arg l "$level" --arg m "$msg" --arg nc "$nc" --arg line "${line%x}" \
      '{level:$l,message:$m,error:null,nocolor:($nc!=""),line:$line}' >> "$out"
  fi
}
for nc in "" 1; do
  for level in trace debug info warn error fatal panic; do
    emit "$nc" "$level" "the base dir initialized to /opt/bundle"
    emit "$nc" "$level" "Aborting the installation..." "exit status 1"
  done
  emit "$nc" info ""
  emit "$nc" warn "w" "some err"
  emit "$nc" error "x" 'quote " and backslash \ inside'
  emit "$nc" error "x" "plain"
  emit "$nc" error "x" ""
  emit "$nc" error "x" $'tab\tand newline\n'
  emit "$nc" error "x" "naïve ünïcode"
  emit "$nc" error "x" $'bell\a del\x7f'
  emit "$nc" info "message with \"quotes\" and spaces"
  emit "$nc" fatal "Aborting the uninstallation..." "error while listing the helm releases: . : fork/exec ./tools/helm: no such file or directory"
done
echo "wrote $(wc -l < "$out") cases to $out"

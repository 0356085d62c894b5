#!/bin/sh
# Regenerates golden.jsonl: every case of cases.py with the reference oracle's
# answer ("output"/"error", plus "output_b64" for bytes that are not UTF-8).
# Usage: tests/testdata/funclib_b/regen.sh [ORACLE_BINARY]
set -eu
# Dates are recorded in one fixed zone; the tests run in the same one.
export TZ=America/New_York
# GOLDEN_DIR names another folder of cases.py (at the same depth) to regenerate.
here=${GOLDEN_DIR:-$(cd "$(dirname "$0")" && pwd)}
oracle=${1:-${REF_ORACLE:-$(bash "$here/../../../../shared/oracle/build.sh" 2>/dev/null | tail -n1)}}
REF_ORACLE="$oracle" python3 "$here/cases.py" > "$here/cases.tmp"
"$oracle" batch --timeout=20 < "$here/cases.tmp" > "$here/answers.tmp"
python3 - "$here/cases.tmp" "$here/answers.tmp" > "$here/golden.jsonl" <<'PY'
import json, sys
cases = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
answers = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8") if l.strip()]
assert len(cases) == len(answers), (len(cases), len(answers))
for c, a in zip(cases, answers):
    assert c["id"] == a["id"], (c["id"], a["id"])
    c["output"] = a["output"]
    c["error"] = a["error"]
    if "output_b64" in a:
        c["output_b64"] = a["output_b64"]
    sys.stdout.write(json.dumps(c, ensure_ascii=False, sort_keys=True) + "\n")
PY
rm -f "$here/cases.tmp" "$here/answers.tmp"
echo "$(wc -l < "$here/golden.jsonl") cases" >&2

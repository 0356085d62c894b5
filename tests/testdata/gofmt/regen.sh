#!/bin/sh
# Regenerates the golden answers of cases.py from the reference oracle:
#   printf.jsonl  format, operands and the reference's Sprintf text
#   fmtv.jsonl    a JSON document and the reference's Sprint of it
#   print.jsonl   print/println operand lists (run as templates, whose print
#                 and println builtins are Sprint and Sprintln)
# Texts that are not UTF-8 are stored base64-encoded in "want_b64".
# Usage: tests/testdata/gofmt/regen.sh [ORACLE_BINARY]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
oracle=${1:-${REF_ORACLE:-$(bash "$here/../../../../shared/oracle/build.sh" 2>/dev/null | tail -n1)}}
python3 - "$here" "$oracle" <<'PY'
import base64, json, os, subprocess, sys, tempfile
here, oracle = sys.argv[1], sys.argv[2]

def cases(which):
    out = subprocess.run([sys.executable, os.path.join(here, "cases.py"), which],
                         check=True, capture_output=True).stdout.decode()
    return [json.loads(l) for l in out.split("\n") if l.strip()]

def answer(case, raw):
    try:
        case["want"] = raw.decode("utf-8")
    except UnicodeDecodeError:
        case["want_b64"] = base64.b64encode(raw).decode()
    return case

def write(name, rows):
    with open(os.path.join(here, name), "w", encoding="utf-8") as f:
        for r in rows:
            f.write(json.dumps(r, ensure_ascii=False, sort_keys=True) + "\n")
    print("%s: %d cases" % (name, len(rows)), file=sys.stderr)

with tempfile.TemporaryDirectory() as tmp:
    arg = os.path.join(tmp, "in.json")
    rows = []
    for c in cases("printf"):
        with open(arg, "w", encoding="utf-8") as f:
            json.dump(c["args"], f, ensure_ascii=False)
        rows.append(answer(c, subprocess.run([oracle, "printf", c["format"], arg],
                                             check=True, capture_output=True).stdout))
    write("printf.jsonl", rows)
    rows = []
    for c in cases("fmtv"):
        with open(arg, "w", encoding="utf-8") as f:
            f.write(c["input"])
        rows.append(answer(c, subprocess.run([oracle, "fmtv", arg],
                                             check=True, capture_output=True).stdout))
    write("fmtv.jsonl", rows)
    batch = cases("print")
    lines = "".join(json.dumps({"id": i, "template": c.pop("template"), "data": c.pop("data")}) + "\n"
                    for i, c in enumerate(batch))
    out = subprocess.run([oracle, "batch"], input=lines.encode(), check=True,
                         capture_output=True).stdout.decode()
    for c, line in zip(batch, out.strip("\n").split("\n")):
        a = json.loads(line)
        assert not a["error"], a
        c["want"] = a["output"]
    write("print.jsonl", batch)
PY
python3 "$here/../share_repeated.py" "$here/printf.jsonl" args

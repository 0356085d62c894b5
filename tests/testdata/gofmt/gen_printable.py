#!/usr/bin/env python3
"""Regenerates src/gofmt/printable.inc: the code point ranges that Go's
unicode.IsPrint accepts. The reference oracle %q-quotes every code point; a
code point is printable when it comes back unescaped.

    python3 tests/testdata/gofmt/gen_printable.py [ORACLE] > src/gofmt/printable.inc
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def oracle_path():
    if len(sys.argv) > 1:
        return sys.argv[1]
    out = subprocess.check_output(["bash", os.path.join(HERE, "../../../../shared/oracle/build.sh")],
                                  stderr=subprocess.DEVNULL)
    return out.decode().split()[-1]


def main():
    oracle = oracle_path()
    points = [cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]
    lines = []
    chunk = 0x4000
    for start in range(0, len(points), chunk):
        part = points[start:start + chunk]
        case = {"id": start, "template": '{{ range .cps }}{{ printf "%q" . }}\n{{ end }}',
                "data": {"cps": [chr(cp) for cp in part]}}
        lines.append(json.dumps(case))
    res = subprocess.run([oracle, "batch"], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    printable = []
    for line in res.stdout.splitlines():
        answer = json.loads(line)
        start = answer["id"]
        quoted = answer["output"].split("\n")[:-1]
        for cp, q in zip(points[start:start + chunk], quoted):
            ch = chr(cp)
            if q == '"' + ch + '"' or (ch in '"\\' and q == '"\\' + ch + '"'):
                printable.append(cp)
    ranges = []
    for cp in printable:
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    print("// Code point ranges that Go's unicode.IsPrint accepts (letters, marks,")
    print("// numbers, punctuation, symbols and U+0020), as inclusive pairs. Generated")
    print("// by tests/testdata/gofmt/gen_printable.py from the reference; do not edit.")
    print()
    cells = ["{0x%X, 0x%X}," % (a, b) for a, b in ranges]
    row = "   "
    for cell in cells:
        if len(row) + 1 + len(cell) > 80:
            print(row)
            row = "   "
        row += " " + cell
    if row.strip():
        print(row)


if __name__ == "__main__":
    main()

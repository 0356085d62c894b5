"""Template cases in the reference oracle's batch input format, shared by
the funclib_*/cases.py generators: case() numbers each case after the cases
already filed whose id starts with "group-" (so a group "a" also counts the
cases of a group "a-b"; the committed ids depend on it), write() prints one
JSON line per case."""
import json
import sys

cases = []


def case(group, template, data=None):
    n = sum(1 for c in cases if c["id"].startswith(group + "-")) + 1
    c = {"id": f"{group}-{n}", "template": template}
    if data is not None:
        c["data"] = data
    cases.append(c)


def write(out=sys.stdout):
    for c in cases:
        out.write(json.dumps(c, ensure_ascii=False) + "\n")

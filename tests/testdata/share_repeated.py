#!/usr/bin/env python3
"""Stores a value that many golden lines repeat once.

Usage: share_repeated.py FILE.jsonl KEY

Every value of KEY that appears on more than one line moves into
FILE.shared.json as {"NAME": value, ...}; those lines carry "KEY@": "NAME"
instead. The test programs expand the references again when they load the
file (tests/support/golden.h). Run by the regen scripts after they write FILE.
"""
import collections
import json
import sys

path, key = sys.argv[1], sys.argv[2]
rows = [json.loads(l) for l in open(path, encoding="utf-8") if l.strip()]
counts = collections.Counter(json.dumps(r[key], sort_keys=True) for r in rows if key in r)
names = {}
for text, n in counts.most_common():
    if n > 1:
        names[text] = "%s%d" % (key, len(names))
shared = {}
with open(path, "w", encoding="utf-8") as out:
    for r in rows:
        if key in r:
            text = json.dumps(r[key], sort_keys=True)
            if text in names:
                shared[names[text]] = r.pop(key)
                r[key + "@"] = names[text]
        out.write(json.dumps(r, ensure_ascii=False, sort_keys=True) + "\n")
with open(path[: -len(".jsonl")] + ".shared.json", "w", encoding="utf-8") as out:
    json.dump(shared, out, ensure_ascii=False, sort_keys=True, indent=1)
    out.write("\n")

#!/usr/bin/env python3
"""Writes a values template that leans on the common template functions, and
its data, for bench/funcs_render.sh: python3 bench/funcs_values.py DIR [SECTIONS]."""
import json
import os
import sys

out = sys.argv[1]
sections = int(sys.argv[2]) if len(sys.argv) > 2 else 400
os.makedirs(out, exist_ok=True)

data = {"services": {}, "global": {"registry": "reg.example.local:5000/", "version": "1.24.3", "labels": {"team": "core", "tier": "backend"}}}
for i in range(sections):
    data["services"][f"svc{i:04d}"] = {
        "image": f"acme/service-{i}",
        "replicas": i % 5,
        "env": {f"KEY_{k}": f"value-{i}-{k}" for k in range(4)},
        "version": f"1.{i % 30}.{i % 7}",
        "port": 8000 + i,
    }

tpl = []
tpl.append('{{- $g := .global }}')
tpl.append('{{- range $name, $svc := .services }}')
tpl.append('{{ $name }}:')
tpl.append('  image: {{ printf "%s/%s:%s" (regexReplaceAll "/+$" $g.registry "") $svc.image $svc.version | quote }}')
tpl.append('  replicas: {{ $svc.replicas | default 1 }}')
tpl.append('  checksum: {{ toJson $svc.env | sha256sum | trunc 16 }}')
tpl.append('  token: {{ printf "%s-%v" $name $svc.port | b64enc }}')
tpl.append('  modern: {{ semverCompare ">=1.10.0" $svc.version }}')
tpl.append('  labels: {{- merge (dict "app" $name) $g.labels | toPrettyJson | nindent 4 }}')
tpl.append('  env: {{- toPrettyJson $svc.env | indent 4 | nindent 2 }}')
tpl.append('  upper: {{ $name | upper | replace "SVC" "service-" }}')
tpl.append('{{- end }}')
with open(os.path.join(out, "values.tpl"), "w") as f:
    f.write("\n".join(tpl) + "\n")
with open(os.path.join(out, "data.json"), "w") as f:
    json.dump(data, f)

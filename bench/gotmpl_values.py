#!/usr/bin/env python3
"""Writes the large values template and its data used by the template
benchmarks: values.tmpl and values.json in the directory given as the first
argument (default /tmp/plinthor-gotmpl-bench).

Each of the 300 component sections holds a dozen actions (field chains into
nested maps, conditionals, printf, comparisons, a range over the component's
ports), so the text has several thousand actions; the data has 300
components with nested maps and lists.
"""
import json
import os
import sys

here = sys.argv[1] if len(sys.argv) > 1 else "/tmp/plinthor-gotmpl-bench"
os.makedirs(here, exist_ok=True)

N = 300
parts = ["# resolved values\nglobal:\n  registry: {{ .registry.host }}/{{ .registry.prefix }}\n"]
for i in range(N):
    c = f"c{i:03d}"
    parts.append(f"""{c}:
  enabled: {{{{ .components.{c}.enabled }}}}
{{{{- if .components.{c}.enabled }}}}
  image: {{{{ $.registry.host }}}}/{{{{ .components.{c}.image.name }}}}:{{{{ .components.{c}.image.tag }}}}
  replicas: {{{{ if gt .components.{c}.replicas 2.0 }}}}{{{{ .components.{c}.replicas }}}}{{{{ else }}}}2{{{{ end }}}}
  name: {{{{ printf "%s-%v" .components.{c}.image.name .components.{c}.replicas | printf "%q" }}}}
{{{{- with .components.{c}.resources }}}}
  resources: cpu={{{{ .cpu }}}} mem={{{{ .memory }}}}{{{{ if .limits }}}} limited{{{{ end }}}}
{{{{- end }}}}
  ports:
{{{{- range $i, $p := .components.{c}.ports }}}}
    - {{{{ $i }}}}: {{{{ $p.name }}}}/{{{{ $p.port }}}}{{{{ if eq $p.proto "UDP" }}}} udp{{{{ end }}}}
{{{{- end }}}}
{{{{- else }}}}
  disabled: {{{{ .components.{c}.reason | printf "%v" }}}}
{{{{- end }}}}
""")
parts.append("""summary:
{{- range $name, $c := .components }}
  {{ $name }}: {{ if and $c.enabled (ne $c.image.tag "latest") }}pinned{{ else }}floating{{ end }} {{ len $c.ports }}
{{- end }}
""")
data = {"registry": {"host": "registry.local:5000", "prefix": "nembrix"}, "components": {}}
for i in range(N):
    data["components"][f"c{i:03d}"] = {
        "enabled": i % 7 != 0,
        "replicas": i % 5 + 1,
        "reason": "not needed",
        "image": {"name": f"svc-{i}", "tag": "latest" if i % 3 == 0 else f"1.{i}.0"},
        "resources": {"cpu": f"{i % 4 + 1}00m", "memory": f"{i % 8 + 1}Gi", "limits": i % 2 == 0},
        "ports": [{"name": f"p{j}", "port": 8000 + j, "proto": "UDP" if j == 2 else "TCP"} for j in range(i % 4 + 1)],
    }
open(os.path.join(here, "values.tmpl"), "w").write("".join(parts))
json.dump(data, open(os.path.join(here, "values.json"), "w"), indent=1, sort_keys=True)

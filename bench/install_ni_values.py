#!/usr/bin/env python3
"""Writes bundle values files with many template actions for the install-ni
dry-run benchmark: ni-values.yaml and ni-values-sn.yaml under DIR/nembrix.
Usage: install_ni_values.py DIR [SERVICES]"""
import sys

out = sys.argv[1]
services = int(sys.argv[2]) if len(sys.argv) > 2 else 500

lines = [
    "cluster:",
    "  name: nembrix",
    "  profile: {{ index .niArgs \"profile\" | default \"small\" }}",
    "  version: \"${cluster.version}\"",
    "  tfi:",
    "    dockerRegistryMonoRepo: {{ .tfi.dockerRegistryMonoRepo | quote }}",
    "services:",
]
# Six actions per service.
for i in range(services):
    lines += [
        f"  svc{i:04d}:",
        f"    image: {{{{ printf \"%s/%s%s\" (dockerHost . \"registry.nembrix.io\") (dockerRepoPrefix . \"nembrix\") (dockerImageName . \"/svc{i}\") }}}}",
        f"    tag: {{{{ dockerImageTag . \"svc{i}\" \"${{cluster.version}}\" \"-\" | quote }}}}",
        f"    replicas: {{{{ index .niArgs \"replicas{i}\" | default \"1\" }}}}",
        f"    enabled: {{{{ if eq .tfi.dockerRegistryMonoRepo \"true\" }}}}false{{{{ else }}}}true{{{{ end }}}}",
        f"    memory: {{{{ printf \"%dMi\" (mul 64 {i % 8 + 1}) }}}}",
        "    ports: [8080, 8443]",
    ]
lines += ["nembrix-nginx:", "  enabled: false", "niUsers: {}"]
with open(f"{out}/nembrix/ni-values.yaml", "w") as f:
    f.write("\n".join(lines) + "\n")

sn = ["replicaCount: 1", "services:"]
for i in range(0, services, 2):
    sn += [f"  svc{i:04d}:", f"    replicas: {{{{ index .niArgs \"sn{i}\" | default \"1\" }}}}"]
sn += ["nembrix-nginx:", "  enabled: true"]
with open(f"{out}/nembrix/ni-values-sn.yaml", "w") as f:
    f.write("\n".join(sn) + "\n")

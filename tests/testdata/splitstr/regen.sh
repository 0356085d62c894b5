#!/usr/bin/env bash
# Regenerates golden.json from Go's encoding/csv (needs the Go toolchain that
# builds the reference oracle; the tests themselves do not).
set -euo pipefail
cd "$(dirname "$0")"
GO111MODULE=off go run gen.go cases.json >golden.json

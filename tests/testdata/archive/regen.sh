#!/usr/bin/env bash
# Regenerates the tar streams that Go's archive/tar writes (through the
# reference oracle, found relative to the repository root) for the files
# described in files.tsv, and the header blocks of an 8 GiB + 1 file:
#   golden.tar         the decompressed stream of all files.tsv entries, in order
#   big-header.bin     the first 1536 bytes of the stream for a sparse file of
#                      8589934593 bytes named "huge.tar", mtime 1700000000, mode
#                      0644, owned by uid 0 / gid 0
# File contents: the first <size> bytes of "plinthor archive test\n" repeated.
# Needs root (files are given the listed owners).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
oracle=$(bash "$root/../shared/oracle/build.sh" | tail -n1)
work=$(mktemp -d /tmp/plinthor-archive-regen-XXXXXX)
trap 'rm -rf "$work"' EXIT

paths=()
while IFS=$'\t' read -r name size mode sec nsec uid gid; do
  case "$name" in '#'* | '') continue ;; esac
  f="$work/$name"
  python3 -c 'import sys; p=b"plinthor archive test\n"; n=int(sys.argv[2]); open(sys.argv[1],"wb").write((p*(n//len(p)+1))[:n])' "$f" "$size"
  chmod "$mode" "$f"
  chown "$uid:$gid" "$f"
  chmod "$mode" "$f"   # chown clears the set-id bits
  python3 -c 'import os,sys; t=int(sys.argv[2])*10**9+int(sys.argv[3]); os.utime(sys.argv[1], ns=(t,t))' "$f" "$sec" "$nsec"
  paths+=("$f")
done <"$here/files.tsv"
"$oracle" tgz "$work/out.tgz" "${paths[@]}"
gzip -dc "$work/out.tgz" >"$here/golden.tar"

huge="$work/huge.tar"
truncate -s 8589934593 "$huge"
chown 0:0 "$huge"
chmod 0644 "$huge"
touch -d @1700000000 "$huge"
# A file size limit stops the oracle (SIGXFSZ) once the header blocks are out.
( ulimit -f 64; "$oracle" tgz "$work/huge.tgz" "$huge" ) 2>/dev/null || true
{ gzip -dc <"$work/huge.tgz" 2>/dev/null || true; } | head -c 1536 >"$here/big-header.bin"
echo "regenerated golden.tar and big-header.bin"

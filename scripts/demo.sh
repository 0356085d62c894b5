#!/usr/bin/env bash
# Sets up everything (Debian packages, release build) and demonstrates plinthor
# on the example bundle: the operator unpacks a bundle, puts the binary in it
# and runs it from there. The bundle's helm and kubectl are stand-ins that
# answer from a recorded cluster state (see examples/bundle/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build plinthor >/dev/null

work=$(mktemp -d /tmp/plinthor-demo-XXXXXX)
reg="$root/tests/fixtures/registry.sh"
ctd="$root/tests/fixtures/containerd.sh"
cleanup() {
  for r in src dst site-reg; do [ ! -f "$work/$r/pid" ] || "$reg" stop "$work/$r"; done
  [ ! -d "$work/ctd" ] || "$ctd" stop "$work/ctd"
  rm -rf "$work"
}
trap cleanup EXIT
cp -r examples/bundle "$work/bundle"
cp build/plinthor "$work/bundle/plinthor"
export TOP_DATA_PATH="$work/data" STANDIN_LOG="$work/calls.log"
cd "$work/bundle"

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }
run() { step "$*"; "$@" || echo "(exit status $?)"; }

printf 'plinthor demonstration in %s\n' "$work/bundle"
step "ldd ./plinthor"; ldd ./plinthor 2>&1 || true
run ./plinthor --help
run ./plinthor uninstall-ni --help
printf '\nThe recorded cluster has these Helm releases and volume claims:\n'
sed 's/},{/},\n {/g' standin-data/helm-list.json | sed 's/,"revision.*//; s/$/}/'
grep -o '"name": "[^"]*", "namespace": "[^"]*"' standin-data/pvc-list.json
run ./plinthor uninstall-ni --dry-run
run ./plinthor uninstall-ni --dry-run --all --volumes --verbosity debug
run ./plinthor uninstall-ni --volumes
printf '\nCalls the stand-ins received (program|directory|KUBECONFIG|arguments):\n'
cat "$STANDIN_LOG"
run ./plinthor uninstall-ni --dry-run --verbosity=bogus-level
run ./plinthor uninstall-ni --no-such-flag
step "NI_PF_PORTS='8080,' ./plinthor --help"; NI_PF_PORTS='8080,' ./plinthor --help || echo "(exit status $?)"
printf '\nInstalling into the existing cluster, rendering only (helm template):\n'
: > "$STANDIN_LOG"
run ./plinthor install-ni --dry-run --dns ni.lab.example.com --version 1.4.0 -i storageClass=fast \
  --registry-host reg.local:5000/mirror --registry-user robot --registry-password 'p@ss$w0rd'
printf '\nThe resolved values file nembrix/ni-values.resolved.yaml:\n'
cat nembrix/ni-values.resolved.yaml
printf '\nhelm rendered into /tmp/ni-helm-template.yaml:\n'
cat /tmp/ni-helm-template.yaml
printf '\nThe same install for real: registry secret, helm, readiness wait and the access notes:\n'
run ./plinthor install-ni --dns ni.lab.example.com --version 1.4.0 --password 'S3cret-pw' \
  --registry-host reg.local:5000/mirror --registry-user robot --registry-password 'p@ss$w0rd'
run ./plinthor upgrade --dry-run --version 1.4.1 --ni-set replicaCount=2
printf '\nCalls the stand-ins received (program|directory|KUBECONFIG|arguments):\n'
sed 's/\(assword=\|niUsers\.[^=]*=\)[^ ]*/\1*******/g' "$STANDIN_LOG"

# The main job: install on this machine, rendering only. The pre-flight
# checks read this machine's CPUs, memory and free disk space against the
# bundle's config.yaml; the data directories are listed as bind mounts onto a
# scratch "data disk"; the kURL line, the image archives and helm's rendering
# are shown, and nothing is changed.
mkdir -p images "$work/data-disk"
"$ctd" image demo/api:1.4 images/api.tar
"$ctd" image demo/web:2.0 images/web.tar
echo "not an image archive" > images/README.txt
step "cat config.yaml"; cat config.yaml
step "ls images"; ls images
: > "$STANDIN_LOG"
run ./plinthor install --dry-run --airgap --dns ni.lab.example.com --version 1.4.0 --password 'S3cret-pw' \
  --mount-to "$work/data-disk" --kurl-options 'ha,kubernetes-version=1.27'
printf '\nCalls the stand-ins received (program|directory|KUBECONFIG|arguments):\n'
sed 's/\(assword=\|niUsers\.[^=]*=\)[^ ]*/\1*******/g' "$STANDIN_LOG"

# load-images for real, into a private containerd (own root, state and socket).
if command -v containerd >/dev/null && command -v ctr >/dev/null && [ "$(id -u)" = 0 ]; then
  eval "$("$ctd" start "$work/ctd")"
  export CONTAINERD_ADDRESS
  run ./plinthor load-images
  step "ctr -n k8s.io images ls -q"; ctr -n k8s.io images ls -q
else
  printf '\n(load-images skipped: containerd and ctr, run as root, are needed)\n'
fi

# The image group on loopback registries (needs docker-registry, skopeo and
# podman from install-deps; podman stands in for docker).
if command -v docker-registry >/dev/null && command -v skopeo >/dev/null && command -v podman >/dev/null; then
  eval "$("$reg" start "$work/src")"; SRC=$HOST
  eval "$("$reg" start "$work/dst")"; DST=$HOST
  eval "$("$reg" env "$work/podman" "$SRC" "$DST")"
  "$reg" image "$SRC" demo/api:1.4
  "$reg" image "$SRC" demo/web:2.0
  for img in api:1.4 web:2.0; do
    printf -- "- src: %s/demo/%s\n  dest: '{{ dockerHost . \"%s\" }}/{{ dockerRepoPrefix . \"demo\" }}/%s'\n" \
      "$SRC" "$img" "$SRC" "$img"
  done > image-mapping.yaml
  step "cat image-mapping.yaml"; cat image-mapping.yaml
  run ./plinthor image check --source
  run ./plinthor image download --docker-cmd podman --work-dir "$work/images-bundle"
  step "tar -tvzf $work/images-bundle/images.tgz"; tar -tvzf "$work/images-bundle/images.tgz"
  # The compact format: the same tar through zstd with long-distance matching,
  # signed with the vendor's key (a key pair made here with openssl). This
  # second run downloads nothing and keeps the checksums of the first.
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/vendor.pem" 2>/dev/null
  openssl pkey -in "$work/vendor.pem" -pubout -out "$work/vendor.pub"
  run ./plinthor image download --docker-cmd podman --work-dir "$work/images-bundle" --compression zstd \
    --sign-key "$work/vendor.pem"
  step "ls -l $work/images-bundle"; ls -l "$work/images-bundle"
  step "cat $work/images-bundle/index.yaml"; cat "$work/images-bundle/index.yaml"
  step "cat $work/images-bundle/SHA256SUMS"; cat "$work/images-bundle/SHA256SUMS"
  # At the site, with the vendor's public key: check the bundle, unpack it
  # (every tar checked against the index and SHA256SUMS as it streams, the
  # signature before anything takes its name), then the push script runs in
  # that directory.
  run ./plinthor image verify "$work/images-bundle/images.tar.zst" --key "$work/vendor.pub"
  run ./plinthor image unpack "$work/images-bundle/images.tar.zst" --to "$work/site" --key "$work/vendor.pub"
  step "ls -l $work/site"; ls -l "$work/site"
  run ./plinthor image verify "$work/site" --key "$work/vendor.pub"
  # The same checks by hand, without plinthor.
  step "cd $work/site && sha256sum -c SHA256SUMS && openssl dgst -sha256 -verify vendor.pub -signature <(base64 -d SHA256SUMS.sig) SHA256SUMS"
  (cd "$work/site" && sha256sum -c SHA256SUMS &&
    openssl dgst -sha256 -verify "$work/vendor.pub" -signature <(base64 -d SHA256SUMS.sig) SHA256SUMS)
  # Or without docker: the site's registry filled straight from the bundle
  # file, every tar checked first, the images copied several at a time by
  # skopeo; a second run finds every image there and copies nothing.
  eval "$("$reg" start "$work/site-reg")"; SITE=$HOST
  run ./plinthor image push "$work/images-bundle/images.tar.zst" --dest-host "$SITE" --dest-prefix site --insecure \
    --key "$work/vendor.pub"
  run ./plinthor image push "$work/site" --dest-host "$SITE" --dest-prefix site --insecure --key "$work/vendor.pub"
  step "skopeo inspect --tls-verify=false docker://$SITE/site/api:1.4"
  skopeo inspect --tls-verify=false "docker://$SITE/site/api:1.4"
  step "./plinthor image generate --skopeo --exec --insecure --dest-host $DST --dest-prefix mirror"
  ./plinthor image generate --skopeo --exec --insecure --dest-host "$DST" --dest-prefix mirror | tee "$work/generate.out"
  rm -f "$(sed -n 's/^running the command .* -c \(.*\) $/\1/p' "$work/generate.out")"
  run ./plinthor image check --destination --dest-host "$DST" --dest-prefix mirror
  step "cat image-mapping.yaml"; cat image-mapping.yaml
  run ./plinthor image generate --list-dest --dest-host "$DST" --dest-prefix mirror
else
  printf '\n(image group skipped: docker-registry, skopeo or podman missing)\n'
fi
printf '\nDemonstration finished; the binary used is %s/build/plinthor\n' "$root"

echo 'q.io/acme/api:1.4 -> reg:5000/site/api:1.4 (1 of 2)'
skopeo copy --override-arch amd64 --override-os linux docker://q.io/acme/api:1.4 docker://reg:5000/site/api:1.4

echo 'q.io/acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef -> reg:5000/site:db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef (2 of 2)'
skopeo copy --override-arch amd64 --override-os linux docker://q.io/acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef docker://reg:5000/site:db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef


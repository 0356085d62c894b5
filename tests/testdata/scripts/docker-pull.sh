#! /bin/bash

set -e
mkdir -p images

echo "(1 of 3) processing q.io/acme/api:1.4"
if [ ! -f "images/acme--api--1.4.tar" ]; then
docker pull q.io/acme/api:1.4
docker tag q.io/acme/api:1.4 acme/api:1.4
docker save acme/api:1.4 > images/acme--api--1.4.tar.tmp
mv images/acme--api--1.4.tar.tmp images/acme--api--1.4.tar
else
 echo images/acme--api--1.4.tar already exists
fi

echo "(2 of 3) processing q.io/acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
if [ ! -f "images/acme--db@sha256--0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.tar" ]; then
docker pull q.io/acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
docker tag q.io/acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
docker save acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef > images/acme--db@sha256--0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.tar.tmp
mv images/acme--db@sha256--0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.tar.tmp images/acme--db@sha256--0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.tar
else
 echo images/acme--db@sha256--0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.tar already exists
fi

echo "(3 of 3) processing q.io/team/web-ui:2.0.1-rc.1"
if [ ! -f "images/team--web-ui--2.0.1-rc.1.tar" ]; then
docker pull q.io/team/web-ui:2.0.1-rc.1
docker tag q.io/team/web-ui:2.0.1-rc.1 team/web-ui:2.0.1-rc.1
docker save team/web-ui:2.0.1-rc.1 > images/team--web-ui--2.0.1-rc.1.tar.tmp
mv images/team--web-ui--2.0.1-rc.1.tar.tmp images/team--web-ui--2.0.1-rc.1.tar
else
 echo images/team--web-ui--2.0.1-rc.1.tar already exists
fi


# IMPORTANT: Dont add Leading or Trailing slashes(/) in the variables
# Update the following variables
export DOCK_REG=registry.example.local
export DOCK_PFX=repo/path

# (1 of 3) $DOCK_REG/$DOCK_PFX:api-1.4
docker load --input acme--api--1.4.tar
docker tag acme/api:1.4 $DOCK_REG/$DOCK_PFX:api-1.4
docker push $DOCK_REG/$DOCK_PFX:api-1.4
docker image rm acme/api:1.4
docker image rm $DOCK_REG/$DOCK_PFX:api-1.4

# (3 of 3) $DOCK_REG/$DOCK_PFX:db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
docker load --input acme--db@sha256--0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.tar
docker tag acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef $DOCK_REG/$DOCK_PFX:db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
docker push $DOCK_REG/$DOCK_PFX:db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
docker image rm acme/db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
docker image rm $DOCK_REG/$DOCK_PFX:db@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef


// Bind-mounting the data directories from another disk and recording the
// mounts in /etc/fstab.
#pragma once

#include <iosfwd>
#include <string>

#include "core/error.h"
#include "installer/host_config.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// Mounts every configured point from under --mount-to, or the "data" points
// from under --mount-data-to; neither given: nothing to do. Directories that
// are already mounted and fstab entries already present are left alone. A
// dry run prints the commands and changes nothing.
plinthor::Status ProcessMounts(process::Runner& runner, const MountOpts& opts, const PlinthorCfg& config);

// Where the current mount table is read and the persistent one kept.
struct MountTables {
  std::string mounts = "/proc/self/mounts";
  std::string fstab = "/etc/fstab";
};

// ProcessMounts with the two tables and the dry-run listing's stream given.
//
// For each selected point (configuration order) the source is the target
// joined with the point's directory, the destination the directory itself,
// both cleaned. A destination not in the mount table gets its missing
// directories (mode 0755) and `mount --bind SRC DEST` run attached; one not
// in the fstab gets the line "SRC DEST none defaults,bind 0 0" appended
// (paths escaped as fstab writes them), after one backup of the fstab as
// "<fstab>.<unix seconds>" per run. A missing fstab counts as empty: nothing
// is backed up and the first line creates it with mode 0644; an existing one
// keeps its mode. The fstab is rewritten whole through the atomic writer, so
// a failed write leaves the old file.
//
// An fstab entry for the destination with another source is logged as an
// error, the other points are still handled, and the run then fails with
// "there are errors related to mount points; please review and
// retry-again". Any other failure ends the run where it is (earlier points
// stay mounted and recorded): "error while listing the <table>: ...",
// "error while creating the directory DIR: ...", "error running the command
// [COMMAND]: ..." (the mount, or the fstab update shown as its echo line),
// "error while backup of the file <fstab>: ...".
//
// A dry run writes, per point with something to do, "# mount: SRC DEST",
// then the commands (mkdir -p, mount, and the echo line that appends to the
// fstab), then an empty line; an empty line leads when the point is the
// first configured one. Only the two tables are read.
plinthor::Status ProcessMounts(process::Runner& runner, const MountOpts& opts, const PlinthorCfg& config,
                               const MountTables& tables, std::ostream& out);

}  // namespace installer

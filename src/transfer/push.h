// `image push`: fills the site's registry straight from a bundle, without a
// docker engine. Each image goes where the bundle's push script would send
// it (transfer/push_names.h), is copied by skopeo from its docker-archive
// tar, several at a time with the retry policy of the image commands, and
// is not copied at all when the registry already holds an image with the
// same config digest under that name.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "process/runner.h"
#include "transfer/naming.h"
#include "transfer/retry.h"

namespace transfer {

struct PushOptions {
  std::string source;        // bundle directory, work directory or bundle file
  ImageFlags image;          // mapping file, --dest-host, --dest-prefix, --registry-mono-repo
  bool mappingGiven = false; // -f named on the command line: a missing file is an error
  bool insecure = false;     // no TLS verification (plain http registries too)
  std::string certDir;       // --dest-cert-dir
  std::string user;          // --dest-user
  std::string password;      // secret: only ever written to the auth file
  bool dryRun = false;
  RunSettings run;
  bool showProgress = false;
  std::string scratchRoot;   // where a bundle file is unpacked; empty: fs::PrivateDir::DiskRoot()
  std::vector<std::string> keys;  // --key: SHA256SUMS must be signed by one of them
};

// The whole command. In order, and stopping at the first of these that
// fails (abort or fatal, transfer/stop.h), before anything is pushed:
//  1. --dest-host set; a user and a password given together or not at all.
//  2. The destinations of the mapping file rendered, when it exists (or was
//     named with -f).
//  3. The source opened and every tar checked against index.yaml, and
//     against the signed SHA256SUMS with `keys` (transfer/push_source.h); without a mapping file the destinations
//     are read from its push script of the naming mode. Each destination
//     must be a valid image reference.
//  4. A mapping entry whose tar the source lacks is reported ("not in the
//     source") and left out; a tar of index.yaml that no entry names is
//     reported and counts as failed (any other "*.tar" gets a warning).
// --dry-run then prints "TAR -> DEST" per image and stops. Otherwise each
// image gets one line, in mapping order, "(I of N) pushed TAR -> DEST",
// "(I of N) already present TAR -> DEST" or "(I of N) failed TAR -> DEST:
// CAUSE"; every image is tried whatever happened to the others. The last
// line is "P pushed, A already present, F failed" (", M not in the source"
// when some were). Fails (fatal) with "image push: F of N images are not in
// the registry" when any failed.
//
// The password reaches skopeo only through an auth file (0600, in a
// memory-backed fs::PrivateDir removed on every way out), never an argument
// or a line of output.
plinthor::Status pushImages(process::Runner& runner, const PushOptions& opts, std::ostream& out);

// The JSON of a container auth file holding one credential for `host`.
std::string authFileJson(const std::string& host, const std::string& user, const std::string& password);

// The cause to show for a failed skopeo run: the message of its last log
// line on standard error (msg="..."), else its last non-empty line, else
// the way it ended.
std::string skopeoFailureText(const process::ExecOutput& result);

}  // namespace transfer

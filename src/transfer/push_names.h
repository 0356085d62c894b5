// Where `image push` sends each image: exactly where the bundle's push
// scripts send it once the site has set DOCK_REG and DOCK_PFX at their top,
// here taken from --dest-host and --dest-prefix.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "gotmpl/template.h"
#include "transfer/mapping.h"
#include "transfer/scripts.h"

namespace transfer {

// One image to push: its tar and its destination reference.
struct PushTarget {
  std::string fileName;  // the tar, a plain file name
  std::string dest;      // HOST/PATH:TAG as the script would push it
  std::string src;       // the mapping entry's source, for messages; empty from a script
};

// The push script of one repository per image, or of all in one.
inline const char* pushScriptName(bool monoRepo) { return monoRepo ? kPushMonoScript : kPushScript; }

// The script's two variables as the image group normalises its flags:
// DOCK_REG the host without one trailing "/", DOCK_PFX the prefix without
// one leading and then one trailing "/".
std::map<std::string, std::string> pushScriptVariables(const std::string& destHost, const std::string& destPrefix);

// One target per mapping entry, in file order: the tar is the entry's
// FileName, the destination its Dest rendered as `image download` renders
// it for the push script of `monoRepo` mode, with the variable references
// expanded from `vars`. Fails (abort) with the rendering error, as download
// words it.
plinthor::Result<std::vector<PushTarget>> targetsFromMapping(const std::vector<ImageInfo>& images, bool monoRepo,
                                                             const std::map<std::string, std::string>& vars,
                                                             gotmpl::Template& tmpl);

// The targets a push script names, in its order: each "CMD load --input
// FILE" line and the "CMD tag FROM DEST" line after it, read as the shell
// reads them with `vars` set. Fails with "SCRIPT line N: ..." when a line
// cannot be read, or "SCRIPT names no image" when it has no such pair.
plinthor::Result<std::vector<PushTarget>> targetsFromScript(const std::string& text, const std::string& script,
                                                            const std::map<std::string, std::string>& vars);

}  // namespace transfer

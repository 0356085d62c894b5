// The bundle's shell scripts: two push scripts that load, retag and push the
// saved images into a site registry (one repository per image, or one
// repository for all), and a pull script that rebuilds the images directory.
// Names made of plain characters stand as they are; any other name is quoted
// so that it stays one word the shell does not interpret (core/shell_quote.h).
// The site's "$DOCK_REG" and "$DOCK_PFX" stay expandable.
#pragma once

#include <map>
#include <string>

#include "transfer/naming.h"

namespace transfer {

// The push scripts' file names: one repository per image, or all in one.
inline constexpr const char* kPushScript = "docker-push.sh";
inline constexpr const char* kPushMonoScript = "docker-push-mono-repo.sh";

// The five header lines of both push scripts.
std::string pushScriptHeader();
// One push block for image i of total, saved in the tar file of meta and
// pushed as dest, with the docker command dockerCmd.
std::string pushScriptBlock(const ImageMeta& meta, const std::string& dest, const std::string& dockerCmd,
                            std::size_t i, std::size_t total);
// The pull script for the image map, in file-name order; without the tag
// line when skipRetag. Each image is saved to "<file>.tmp" and renamed.
std::string pullScript(const std::map<std::string, ImageMeta>& imgMap, bool skipRetag);

}  // namespace transfer

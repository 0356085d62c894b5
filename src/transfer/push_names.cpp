/*
 * Builds the list of tar and destination pairs for a push by one of two routes. One renders the
 * templates of the mapping entries, the other reads the load and tag lines of a push script. Both
 * replace shell variables from a map such as pushScriptVariables returns, and both give up at the
 * first entry or line that fails, without a partial list.
 */
#include "transfer/push_names.h"

#include <optional>

#include "core/shell_quote.h"
#include "core/strings.h"
#include "transfer/naming.h"
#include "transfer/stop.h"

namespace transfer {

plinthor::Result<std::vector<PushTarget>> targetsFromMapping(const std::vector<ImageInfo>& images, bool monoRepo,
                                                             const std::map<std::string, std::string>& vars,
                                                             gotmpl::Template& tmpl) {
  const value::Value srcMap = emptySourceRegistryMap();
  // The literal variable names go in as registry and prefix, so the rendered destination still
  // holds references for expandKeptReferences to fill in from vars.
  const value::Value scriptMap = getDestRegistryMap("$DOCK_REG", "$DOCK_PFX", monoRepo);
  std::vector<PushTarget> targets;
  for (const ImageInfo& image : images) {
    // The tar's name does not depend on retagging; asking for none spares
    // a tag that the push never needs.
    auto meta = GetImageMeta(image, true, srcMap, tmpl);
    if (!meta) return plinthor::fail(abortError(meta.error()));
    auto dest = resolveTmpl(image.Dest, scriptMap, tmpl);
    if (!dest) {
      return plinthor::fail(abortError(plinthor::Error("Error while resolving the template " + image.Src, dest.error())));
    }
    targets.push_back({meta->FileName, plinthor::expandKeptReferences(*dest, vars), image.Src});
  }
  return targets;
}

std::map<std::string, std::string> pushScriptVariables(const std::string& destHost, const std::string& destPrefix) {
  return {{"DOCK_REG", destHostOf(destHost)}, {"DOCK_PFX", destPrefixOf(destPrefix)}};
}

plinthor::Result<std::vector<PushTarget>> targetsFromScript(const std::string& text, const std::string& script,
                                                            const std::map<std::string, std::string>& vars) {
  std::vector<PushTarget> targets;
  std::optional<std::string> loaded;  // the tar of the last "load --input" line
  std::size_t lineNo = 0;
  for (const std::string& line : plinthor::split(text, "\n")) {
    // Counted before blank and comment lines are skipped, so an error names the line's real place
    // in the text.
    ++lineNo;
    const std::string trimmed = plinthor::trimSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    auto words = plinthor::splitScriptWords(trimmed, vars);
    if (!words) return plinthor::fail(script + " line " + std::to_string(lineNo) + ": " + words.error().message());
    const auto& w = *words;
    // The command word w[0] is not compared; "docker image rm X" also has four words but fails on
    // w[1].
    if (w.size() == 4 && w[1] == "load" && w[2] == "--input") {
      loaded = w[3];
    } else if (w.size() == 4 && w[1] == "tag" && loaded) {
      targets.push_back({*loaded, w[3], ""});
      // Each load serves one tag line; a further tag without a new load is ignored.
      loaded.reset();
    }
  }
  if (targets.empty()) return plinthor::fail(script + " names no image");
  return targets;
}

}  // namespace transfer

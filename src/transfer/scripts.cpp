#include "transfer/scripts.h"

#include "core/shell_quote.h"

namespace transfer {

namespace {

using plinthor::shellQuote;

std::string quoteDest(const std::string& dest) { return plinthor::shellQuoteKeeping(dest, {"DOCK_REG", "DOCK_PFX"}); }

}  // namespace

std::string pushScriptHeader() {
  return "# IMPORTANT: Dont add Leading or Trailing slashes(/) in the variables\n"
         "# Update the following variables\n"
         "export DOCK_REG=registry.example.local\n"
         "export DOCK_PFX=repo/path\n"
         "\n";
}

std::string pushScriptBlock(const ImageMeta& meta, const std::string& dest, const std::string& dockerCmd,
                            std::size_t i, std::size_t total) {
  const std::string d = shellQuote(dockerCmd);
  const std::string to = quoteDest(dest);
  const std::string from = shellQuote(meta.TarTag);
  std::string comment = dest;
  for (auto& c : comment) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return "# (" + std::to_string(i) + " of " + std::to_string(total) + ") " + comment + "\n" + d + " load --input " +
         shellQuote(meta.FileName) + "\n" + d + " tag " + from + " " + to + "\n" + d + " push " + to + "\n" + d +
         " image rm " + from + "\n" + d + " image rm " + to + "\n\n";
}

std::string pullScript(const std::map<std::string, ImageMeta>& imgMap, bool skipRetag) {
  std::string s = "#! /bin/bash\n\nset -e\nmkdir -p images\n\n";
  std::size_t n = 0;
  for (const auto& [name, meta] : imgMap) {
    ++n;
    const std::string path = shellQuote("images/" + meta.FileName);
    const std::string src = shellQuote(meta.SrcTag);
    s += "echo " + shellQuote("(" + std::to_string(n) + " of " + std::to_string(imgMap.size()) + ") processing " +
                              meta.SrcTag) +
         "\n";
    s += "if [ ! -f " + path + " ]; then\n";
    s += "docker pull " + src + "\n";
    if (!skipRetag) s += "docker tag " + src + " " + shellQuote(meta.TarTag) + "\n";
    // Saved under a temporary name first: an interrupted save must not look
    // like a complete file to the next run's existence test.
    const std::string temp = shellQuote("images/" + meta.FileName + ".tmp");
    s += "docker save " + shellQuote(meta.TarTag) + " > " + temp + "\n";
    s += "mv " + temp + " " + path + "\n";
    s += "else\n";
    s += " echo " + path + " already exists\n";
    s += "fi\n\n";
  }
  return s;
}

}  // namespace transfer

#include "transfer/scripts.h"

#include "core/shell_quote.h"

namespace transfer {

namespace {

using plinthor::shellWord;

// The site sets these two at the top of the push scripts; they stay expandable.
std::string destWord(const std::string& dest) { return plinthor::shellWordKeeping(dest, {"DOCK_REG", "DOCK_PFX"}); }

// A name shown after "#": a line break in it would end the comment and start
// a command, so breaks are written as the two characters \n (or \r).
std::string commentText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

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
  const std::string d = plinthor::shellCommandWord(dockerCmd);
  const std::string to = destWord(dest);
  const std::string from = shellWord(meta.TarTag);
  return "# (" + std::to_string(i) + " of " + std::to_string(total) + ") " + commentText(dest) + "\n" + d +
         " load --input " + shellWord(meta.FileName) + "\n" + d + " tag " + from + " " + to + "\n" + d + " push " + to +
         "\n" + d + " image rm " + from + "\n" + d + " image rm " + to + "\n\n";
}

std::string pullScript(const std::map<std::string, ImageMeta>& imgMap, bool skipRetag) {
  std::string s = "#! /bin/bash\n\nset -e\nmkdir -p images\n\n";
  std::size_t n = 0;
  for (const auto& [name, meta] : imgMap) {
    ++n;
    const std::string counter = "(" + std::to_string(n) + " of " + std::to_string(imgMap.size()) + ") processing ";
    const std::string path = "images/" + meta.FileName;
    const std::string src = shellWord(meta.SrcTag);
    const std::string tar = shellWord(meta.TarTag);
    s += "echo " + plinthor::shellDoubleQuoted({{counter, true}, {meta.SrcTag, false}}) + "\n";
    s += "if [ ! -f " + plinthor::shellDoubleQuoted({{"images/", true}, {meta.FileName, false}}) + " ]; then\n";
    s += "docker pull " + src + "\n";
    if (!skipRetag) s += "docker tag " + src + " " + tar + "\n";
    // Saved under a temporary name first: an interrupted save must not look
    // like a complete file to the next run's existence test.
    const std::string temp = shellWord(path + ".tmp");
    s += "docker save " + tar + " > " + temp + "\n";
    s += "mv " + temp + " " + shellWord(path) + "\n";
    s += "else\n";
    s += " echo " + shellWord(path) + " already exists\n";
    s += "fi\n\n";
  }
  return s;
}

}  // namespace transfer

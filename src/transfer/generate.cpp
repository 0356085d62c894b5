/*
 * Builds a shell script of skopeo copy commands from the mapping file, and prints it, runs it, or
 * prints just the source or destination names. Unchanged images are dropped first, then each
 * remaining one has its names rendered and is added to the script and both lists. Nothing is
 * printed until every name has rendered, so a template error yields no partial output.
 */
#include "transfer/generate.h"

#include <chrono>
#include <vector>

#include "core/shell_quote.h"
#include "fs/atomic_file.h"
#include "transfer/mapping.h"
#include "transfer/naming.h"
#include "transfer/stop.h"

namespace transfer {

std::string transferBlock(const std::string& src, const std::string& dest, std::size_t i, std::size_t total,
                          bool insecure) {
  // The progress line is single-quoted text as a whole; only a quote inside
  // a name needs escaping there.
  std::string block = "echo " + plinthor::shellQuote(src + " -> " + dest + " (" + std::to_string(i) + " of " +
                                                     std::to_string(total) + ")") +
                      "\n";
  block += "skopeo copy --override-arch amd64 --override-os linux " + plinthor::shellWord("docker://" + src) + " " +
           plinthor::shellWord("docker://" + dest);
  // skopeo has a separate TLS switch for each side, so both are given.
  if (insecure) block += " --dest-tls-verify=false --src-tls-verify=false";
  block += "\n\n";
  return block;
}

plinthor::Status runGenerate(process::Runner& runner, const GenerateOptions& opts, std::ostream& out) {
  auto list = readImageMapping(opts.image.mappingFile);
  if (!list) return plinthor::fail(abortError(list.error()));
  // Holds pointers into list, which must stay unchanged while they are in use. Numbering follows
  // this shorter list, so it has no gaps.
  std::vector<const ImageInfo*> selected;
  for (const auto& image : *list) {
    if (!isUnchanged(image)) selected.push_back(&image);
  }
  const value::Value destMap = getDestRegistryMap(opts.image.destHost, opts.image.destPrefix, opts.image.monoRepo);
  const std::optional<value::Value> srcMap = getSrcRegistryMap(opts.srcHost);
  gotmpl::Template tmpl = createTemplate(runner);

  std::string script, srcList, destList;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const ImageInfo& image = *selected[i];
    std::string src = image.Src;
    if (srcMap) {
      // With a source host, the source name is the Dest template rendered for that host; otherwise
      // Src is used as written.
      auto rendered = resolveTmpl(image.Dest, *srcMap, tmpl);
      if (!rendered) {
        return plinthor::fail(
            abortError(plinthor::Error("Error while resolving the template " + image.Src, rendered.error())));
      }
      src = *rendered;
    }
    auto dest = resolveTmpl(image.Dest, destMap, tmpl);
    if (!dest) {
      return plinthor::fail(abortError(plinthor::Error("Error while resolving the template " + image.Dest, dest.error())));
    }
    script += transferBlock(src, *dest, i + 1, selected.size(), opts.insecure);
    srcList += src + "\n";
    destList += *dest + "\n";
  }

  // The first option set wins, in this order. With none set, the run only checks that the names
  // render.
  if (opts.listSrc) {
    out << srcList << "\n";
  } else if (opts.listDest) {
    out << destList << "\n";
  } else if (opts.skopeo) {
    out << script << "\n";
    if (!opts.execute) return plinthor::ok();
    std::string path = opts.scriptPath;
    if (path.empty()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
      path = "/tmp/skopeo-exec-" + std::to_string(ms);
    }
    // A script that cannot be written is printed with the reason, and the command still returns
    // success.
    if (auto st = fs::WriteFileAtomic(path, script, {0700, false}); !st) {
      out << script << "\n";
      out << "unable to create the file at " << path << " due to " << st.error().message() << "\n";
      return plinthor::ok();
    }
    // The shell gets the path as a command to run, not as a file to read, so the script needs the
    // execute bit in the 0700 above.
    const process::ExecCmd cmd = process::GetCmd("sh", {"-c", path});
    out << "running the command " << cmd.path << " -c " << path << " \n";
    out.flush();
    // A failing script is reported on the output only; the returned status stays ok.
    if (auto st = runner.ExecOnly(cmd); !st) {
      out << "command terminated with error \n" << st.error().message() << "\n";
    }
  }
  return plinthor::ok();
}

}  // namespace transfer

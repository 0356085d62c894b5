/*
 * Builds one shell line that pipes the install script into bash and runs it through sh. The
 * air-gapped and online paths of InstallKurl differ in where the script comes from, then both end
 * in runLine. Online, the download must be complete before the line runs, and the scratch
 * directory has to outlive that run because the line reads the script from it.
 */
#include "installer/kurl.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/shell_quote.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "log/logger.h"

namespace installer {

namespace {

// Shared by the curl output path, both cat commands and the cleanup. They must agree, since rmdir
// removes only an empty directory and a script under another name would stay behind with it.
constexpr const char* kScriptName = "install.sh";
// mkdtemp needs the six trailing X characters and replaces them in place, so InstallKurl passes it
// a writable copy.
constexpr const char* kTempTemplate = "plinthor-kurl-XXXXXX";

// "bash -s" followed by the words, each one shell word; an empty word ("a,,b")
// reaches the script as one empty argument, written ''.
std::string bashLine(const std::string& source, const std::vector<std::string>& words) {
  // Words are quoted one by one before joining, so a blank or shell character inside an option
  // stays part of that word. source goes in as it is; a path in it must be quoted by the caller,
  // as the online branch does.
  std::vector<std::string> quoted;
  quoted.reserve(words.size());
  for (const auto& w : words) quoted.push_back(plinthor::shellWord(w));
  return source + " | bash -s " + plinthor::join(quoted, " ");
}

// An empty TMPDIR counts as unset; otherwise the directory would be created directly under the
// root.
std::string tempRoot() {
  const char* t = std::getenv("TMPDIR");
  return (t != nullptr && *t != '\0') ? t : "/tmp";
}

// Removes the fetched script and its private directory on every way out.
struct ScratchDir {
  // Empty until mkdtemp has succeeded, so a dry run or a failed creation removes nothing.
  std::string dir;
  ~ScratchDir() {
    if (dir.empty()) return;
    ::unlink((dir + "/" + kScriptName).c_str());
    ::rmdir(dir.c_str());
  }
};

plinthor::Status runLine(process::Runner& runner, const std::string& line, const std::string& dir, bool dryRun) {
  logging::info("Running the kurl installer " + plinthor::goList({line}));
  if (dryRun) return plinthor::ok();
  process::ExecCmd cmd = process::GetCmd("sh", {"-c", line});
  cmd.dir = dir;
  if (auto st = runner.ExecOnly(cmd); !st) {
    return plinthor::fail("error while running the kurl install with args " + plinthor::goList(cmd.args), st.error());
  }
  return plinthor::ok();
}

}  // namespace

// An empty kopts is settled before the split, so it adds no empty word. With airgap set, "a,,b"
// gives a, an empty word, b and airgap, while "airgap,x" stays as it is.
std::vector<std::string> getKurlOptsAsArgs(bool airgap, const std::string& kopts) {
  if (kopts.empty()) return airgap ? std::vector<std::string>{"airgap"} : std::vector<std::string>{};
  std::vector<std::string> words = plinthor::split(kopts, ",");
  bool hasAirgap = false;
  for (const auto& w : words) hasAirgap = hasAirgap || w == "airgap";
  if (airgap && !hasAirgap) words.emplace_back("airgap");
  return words;
}

// A base with or without its final slash gives the same result: "base" and "base/" with hash "abc"
// both become "base/abc".
std::string kurlInstallerUrl(const std::string& serviceBase, const std::string& kurlHash) {
  return plinthor::endsWith(serviceBase, "/") ? serviceBase + kurlHash : serviceBase + "/" + kurlHash;
}

plinthor::Status InstallKurl(process::Runner& runner, const InstallerOpts& opts, const std::string& kurlHash,
                             const std::string& kopts, const std::string& baseDir) {
  return InstallKurl(runner, opts, kurlHash, kopts, baseDir, PLINTHOR_KURL_URL);
}

plinthor::Status InstallKurl(process::Runner& runner, const InstallerOpts& opts, const std::string& kurlHash,
                             const std::string& kopts, const std::string& baseDir, const std::string& serviceBase) {
  const std::vector<std::string> words = getKurlOptsAsArgs(opts.Airgap, kopts);
  if (opts.Airgap) {
    return runLine(runner, bashLine(std::string("cat ") + kScriptName, words), baseDir + "/kurl", opts.DryRun);
  }

  // Online: the whole script lands in a private directory before anything
  // reads it, so a cut transfer or an error page is never run.
  const std::string url = kurlInstallerUrl(serviceBase, kurlHash);
  logging::info("fetching the kurl installer script from [" + url + "]");
  // Declared outside the block below so that its destructor runs only after the runLine call in
  // the return statement has finished.
  ScratchDir scratch;
  // A dry run skips mkdtemp, so the line it logs shows the template with its X characters
  // unreplaced.
  std::string dir = tempRoot() + "/" + kTempTemplate;
  if (!opts.DryRun) {
    if (::mkdtemp(dir.data()) == nullptr) {
      return plinthor::fail("error while fetching the kurl installer script from [" + url + "]",
                            plinthor::Error(plinthor::pathError("mkdtemp", dir, errno)));
    }
    scratch.dir = dir;
    const std::string script = dir + "/" + kScriptName;
    // --fail turns an HTTP error status into a failed command instead of a saved error page. As
    // --location follows redirects, --proto-redir is needed to hold those to HTTPS too.
    const process::ExecCmd curl =
        process::GetCmd("curl", {"--fail", "--silent", "--show-error", "--location", "--proto", "=https",
                                 "--proto-redir", "=https", "--output", script, url});
    if (auto st = runner.ExecOnly(curl); !st) {
      return plinthor::fail("error while fetching the kurl installer script from [" + url + "]", st.error());
    }
  }
  return runLine(runner, bashLine("cat " + plinthor::shellWord(dir + "/" + kScriptName), words), "", opts.DryRun);
}

}  // namespace installer

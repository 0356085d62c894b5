/*
 * Builds the `push` command: it checks the argument, settles where the registry password comes
 * from, and passes one options record to the push engine. Errors found here end the process
 * through reportImageStop, which does not return, so the code after each check relies on the check
 * having held. The order in the run hook matters: the password is read first, then its variable is
 * removed from the environment, then signal handling is set up, and only then does the push begin.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cmd/image.h"
#include "cmd/image_report.h"
#include "core/syserr.h"
#include "process/runner.h"
#include "transfer/progress.h"
#include "transfer/push.h"
#include "transfer/stop.h"

namespace cmd {

namespace {

// All of standard input, without one trailing line break, as docker login
// --password-stdin reads a password.
plinthor::Result<std::string> readPasswordStdin() {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // A read interrupted by a signal has delivered nothing, so it is tried again rather than
    // reported as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return plinthor::fail(plinthor::pathError("read", "standard input", errno));
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  // The two checks together strip one line ending: "pw\r\n" and "pw\n" both give "pw", while
  // "pw\n\n" keeps one "\n". The "\n" has to go first, as a "\r" in front of it is not the last
  // character until then. Empty input stays empty.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<cli::Command> newPushCmd(std::shared_ptr<imgCmdOpts> img) {
  auto c = std::make_unique<cli::Command>(
      "push BUNDLE|DIR", "Pushes the images of a bundle into the site's registry with skopeo, no docker needed",
      "Pushes every image of an unpacked bundle, a download work directory (tars under images/) or a bundle\n"
      "file (unpacked and verified into a temporary directory first) to where docker-push.sh would push it\n"
      "with DOCK_REG=--dest-host and DOCK_PFX=--dest-prefix (docker-push-mono-repo.sh with\n"
      "--registry-mono-repo). The destinations come from the mapping file (-f), or from the bundle's push\n"
      "script when there is none. Every tar is checked against index.yaml, and with --key against the signed\n"
      "SHA256SUMS, before the first push; an image the registry already holds (same config digest) is not\n"
      "copied again. The password of --dest-user comes from --dest-password-stdin or PLINTHOR_DEST_PASSWORD\n"
      "and reaches skopeo only in a private auth file.");
  auto opts = std::make_shared<pushCmdOpts>();
  auto& f = c->flags();
  f.addBool("dry-run", "", &opts->dryRun, false, "Check the source and print each TAR -> DEST, push nothing");
  f.addBool("insecure", "", &opts->insecure, false, "Do not verify the registry's TLS certificate (and allow plain http)");
  f.addString("dest-cert-dir", "", &opts->certDir, "", "A directory of certificates (*.crt, *.cert, *.key) for the registry");
  f.addString("dest-user", "", &opts->user, "", "The user name for the registry");
  f.addBool("dest-password-stdin", "", &opts->passwordStdin, false,
            "Read the password of --dest-user from standard input (else PLINTHOR_DEST_PASSWORD)");
  f.addStringArray("key", "", &opts->keys,
                   "A PEM public key that must have signed SHA256SUMS (repeatable: any one may match)");
  addJobFlags(f, opts->jobs);
  c->run = [img, opts](cli::Command& self, const std::vector<std::string>& args) {
    if (args.size() != 1) {
      reportImageStop(transfer::abortError(
          "image push takes one argument, a bundle file or directory; got " + std::to_string(args.size())));
    }
    transfer::PushOptions o;
    o.source = args[0];
    o.image = imageFlags(*img);
    // The value of the mapping file option cannot show whether the user typed it, so the flag
    // itself is looked up for its `changed` mark.
    const cli::Flag* mapping = self.lookupFlag("mapping-file");
    o.mappingGiven = mapping != nullptr && mapping->changed;
    o.insecure = opts->insecure;
    o.certDir = opts->certDir;
    o.user = opts->user;
    // Standard input wins over the environment variable, and the variable is read only when a user
    // name is given. With a user and neither source, o.password keeps its initial value and no
    // error is raised here.
    if (opts->passwordStdin) {
      if (opts->user.empty()) reportImageStop(transfer::abortError("--dest-password-stdin needs --dest-user"));
      auto password = readPasswordStdin();
      if (!password) reportImageStop(transfer::abortError(password.error()));
      o.password = std::move(*password);
    } else if (!opts->user.empty()) {
      // Has to run before the unsetenv below, which removes the variable that env points into.
      if (const char* env = std::getenv("PLINTHOR_DEST_PASSWORD"); env != nullptr) o.password = env;
    }
    // The children (skopeo) need not see it in their environment either.
    ::unsetenv("PLINTHOR_DEST_PASSWORD");
    o.keys = opts->keys;
    o.dryRun = opts->dryRun;
    o.run = runSettings(opts->jobs);
    o.showProgress = transfer::canRedraw();
    // A fatal signal stops the skopeo children before the scratch directory goes.
    if (auto st = process::StopChildrenOnSignal(); !st) reportImageStop(transfer::abortError(st.error()));
    endOnError(transfer::pushImages(process::systemRunner(), o, plinthor::stdoutStream()));
  };
  return c;
}

}  // namespace cmd

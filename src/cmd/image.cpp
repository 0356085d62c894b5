/*
 * Builds the image command with its sub-commands and turns the text of --jobs and --retries into
 * checked run settings. The persistent flags write into one shared imgCmdOpts, handed to the
 * sub-commands that need it, so its values count only once a run hook is called. The job flags
 * stay text until runSettings parses them, which gives bad numbers the same abort path as values
 * out of range.
 */
#include "cmd/image.h"

#include "cmd/image_report.h"
#include "cmd/install_opts.h"
#include "transfer/progress.h"
#include "transfer/stop.h"
#include "cmd/root.h"
#include "templates/registry.h"

namespace cmd {

namespace {

long long wholeNumber(const std::string& text, const std::string& flag) {
  long long v = 0;
  std::size_t used = 0;
  try {
    v = std::stoll(text, &used, 10);
  } catch (const std::exception&) {
    // stoll throws for text without a number and for values beyond long long; zero makes the
    // length test below fail.
    used = 0;
  }
  // For 12x, used is 2 but the size is 3. Empty text needs its own test, since used and size are
  // both 0.
  if (text.empty() || used != text.size()) {
    reportImageStop(transfer::abortError("invalid value \"" + text + "\" for --" + flag));
  }
  return v;
}

}  // namespace

// The flags keep pointers to the fields of o, so o must outlive their use.
void addJobFlags(cli::FlagSet& f, jobCmdOpts& o) {
  f.addString("jobs", "", &o.jobs, std::to_string(transfer::kDefaultJobs),
              "How many images to handle at once (1 to 16)");
  f.addString("retries", "", &o.retries, std::to_string(transfer::kDefaultRetries),
              "How many times a failed transfer step is tried again (0 to 10)");
}

transfer::RunSettings runSettings(const jobCmdOpts& o) {
  const long long jobs = wholeNumber(o.jobs, "jobs");
  if (auto st = transfer::checkJobs(jobs); !st) reportImageStop(transfer::abortError(st.error()));
  const long long retries = wholeNumber(o.retries, "retries");
  // Checked before the cast below: as an int, 4294967299 would narrow to 3 and pass for a valid
  // count.
  if (auto st = transfer::checkRetries(retries); !st) reportImageStop(transfer::abortError(st.error()));
  transfer::RunSettings s;
  s.jobs = static_cast<std::size_t>(jobs);
  s.retry.retries = static_cast<int>(retries);
  s.live = transfer::canRedraw();
  return s;
}

std::unique_ptr<cli::Command> newImageCmd() {
  auto c = std::make_unique<cli::Command>("image", "Base command for docker image operations");
  auto opts = std::make_shared<imgCmdOpts>();
  auto& f = c->persistentFlags();
  f.addString("mapping-file", "f", &opts->file, "image-mapping.yaml", "The name of the file");
  f.addString("dest-host", "", &opts->destHost, "",
              "The host name of the destination docker repository, eg. proxy.example.local:5000");
  f.addString("dest-prefix", "", &opts->destPrefix, "",
              "The path prefix for the destination docker repository `your-org/your-id`");
  f.addBool(templates::DockerRegistryMonoRepoModeOpt, "", &opts->singleRepo, false,
            "If all the images are uploaded to a single repo within the docker registry");
  c->addCommand(newCheckCmd(opts));
  c->addCommand(newDownloadCmd(opts));
  c->addCommand(newGenerateCmd(opts));
  c->addCommand(newPushCmd(opts));
  c->addCommand(newUnpackCmd());
  c->addCommand(newVerifyCmd());
  return c;
}

}  // namespace cmd

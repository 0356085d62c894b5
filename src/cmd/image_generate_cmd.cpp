/*
 * Builds the `generate` command, which turns its flags into one options record and hands that to
 * the transfer engine. The builder only registers flags against a shared record; the run hook
 * reads the record later, once parsing has filled it. The outcome goes through endOnError, which
 * flushes standard output before it reports a failure.
 */
#include "cmd/image.h"
#include "cmd/image_report.h"
#include "process/runner.h"
#include "transfer/generate.h"

namespace cmd {

std::unique_ptr<cli::Command> newGenerateCmd(std::shared_ptr<imgCmdOpts> img) {
  auto c = std::make_unique<cli::Command>("generate", "Generates the image transfer commands with skopeo or docker");
  auto opts = std::make_shared<generateCmdOpts>();
  auto& f = c->flags();
  f.addBool("all", "a", &opts->all, false, "Generate transfer commands for all");
  f.addBool("skopeo", "", &opts->skopeo, false, "Generate Skopeo Transfer Commands");
  f.addBool("exec", "", &opts->execute, false,
            "This can be used along with skopeo to trigger the image transfer after generate");
  f.addBool("insecure", "", &opts->insecure, false,
            "This can be used along with skopeo and exec to disable tls cert check");
  f.addBool("list-src", "", &opts->listSrc, false, "List the source images");
  f.addBool("list-dest", "", &opts->listDest, false, "List the destination images");
  f.addString("src-host", "", &opts->srcHost, "", "The source docker registry to pull the images from");
  auto jobs = std::make_shared<jobCmdOpts>();
  addJobFlags(f, *jobs);
  // Capturing the shared pointers by value keeps the records alive after this function returns;
  // the flags were given raw addresses into them, so a reference capture would dangle.
  c->run = [img, opts, jobs](cli::Command&, const std::vector<std::string>&) {
    transfer::GenerateOptions o;
    o.image = imageFlags(*img);
    o.skopeo = opts->skopeo;
    o.execute = opts->execute;
    o.insecure = opts->insecure;
    o.srcHost = opts->srcHost;
    o.listSrc = opts->listSrc;
    o.listDest = opts->listDest;
    o.run = runSettings(*jobs);
    endOnError(transfer::runGenerate(process::systemRunner(), o, plinthor::stdoutStream()));
  };
  return c;
}

}  // namespace cmd

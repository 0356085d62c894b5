/*
 * Turns the image mapping into registry-to-registry copies and, as the options ask, prints the
 * names, prints a skopeo script, or also runs it. runGenerate resolves the names of every changed
 * image first, filling the script text, both lists and the transfers in the same order, so a
 * template that fails stops the run before anything is printed or copied. With one job the shell
 * runs the written script; with more, runTransfers starts skopeo itself through the job pool. Both
 * ways take their arguments from transferCopyArgs, so script and direct run make the same copies.
 */
#include "transfer/generate.h"

#include <chrono>
#include <optional>
#include <vector>

#include "core/shell_quote.h"
#include "core/strings.h"
#include "fs/atomic_file.h"
#include "transfer/job_pool.h"
#include "transfer/mapping.h"
#include "transfer/naming.h"
#include "transfer/skopeo.h"
#include "transfer/stop.h"

namespace transfer {

// For src "a", dest "b", i 1 and total 2 the first line is: echo 'a -> b (1 of 2)'. The number is
// printed as given, so callers pass it counted from 1.
std::string transferBlock(const std::string& src, const std::string& dest, std::size_t i, std::size_t total,
                          bool insecure) {
  // The progress line is single-quoted text as a whole; only a quote inside
  // a name needs escaping there.
  std::string block = "echo " + plinthor::shellQuote(src + " -> " + dest + " (" + std::to_string(i) + " of " +
                                                     std::to_string(total) + ")") +
                      "\n";
  block += "skopeo";
  for (const std::string& word : transferCopyArgs(src, dest, insecure)) block += " " + plinthor::shellWord(word);
  block += "\n\n";
  return block;
}

std::vector<std::string> transferCopyArgs(const std::string& src, const std::string& dest, bool insecure) {
  // The one insecure flag switches off certificate checks on both sides; there is no way here to
  // relax only the source or only the destination.
  SkopeoAccess access;
  access.srcTlsVerify = !insecure;
  access.destTlsVerify = !insecure;
  return skopeoCopyArgs("docker://" + src, "docker://" + dest, access);
}

namespace {

// One copy with both names already resolved, kept beside the script text so that runTransfers need
// not parse the script back.
struct Transfer {
  std::string src, dest;
};

// The failure of one copy, for the retry rule: skopeo's last line of
// standard error (its reason), then how it ended.
plinthor::Error copyFailure(const process::ExecOutput& run) {
  // Trimming comes first: with the final newline left on, rfind would stop there and the reason
  // would be empty. For "x\ny\n" the reason is "y", giving "y: " and then how the run ended.
  std::string reason = plinthor::trimSpace(run.ErrStr);
  if (auto nl = reason.rfind('\n'); nl != std::string::npos) reason = reason.substr(nl + 1);
  const std::string how = run.Err ? run.Err->message() : "failed";
  return plinthor::Error(reason.empty() ? how : reason + ": " + how);
}

// The script's copies run one job per image; returns the last image's
// failure, as the script's status is that of its last command.
std::optional<plinthor::Error> runTransfers(process::Runner& runner, const std::vector<Transfer>& transfers,
                                            const GenerateOptions& opts, std::ostream& out) {
  const std::size_t total = transfers.size();
  // One place per image, written only by that image's job, so the jobs need no lock around it. It
  // is read after runJobs has returned, when all workers have ended.
  std::vector<std::optional<plinthor::Error>> failed(total);
  PoolOptions pool{opts.run.jobs, opts.run.live, [&](std::size_t i) { return transfers[i].src; }};
  plinthor::Status st = runJobs(total, pool, out, [&](JobContext& ctx) {
    const std::size_t i = ctx.index();
    const Transfer& t = transfers[i];
    ctx.out() << t.src << " -> " << t.dest << " (" << i + 1 << " of " << total << ")\n";
    ctx.out().flush();
    const process::ExecCmd cmd = process::GetCmd("skopeo", transferCopyArgs(t.src, t.dest, opts.insecure));
    // Declared outside the retry lambda so that the output of the final attempt is still at hand
    // after the retries; earlier attempts are overwritten and their output is not printed.
    process::ExecOutput last;
    plinthor::Status copied = withRetries(opts.run.retry, ctx, t.src, [&](int attempt) -> plinthor::Status {
      ctx.status(attempt == 1 ? "copying" : "copying, attempt " + std::to_string(attempt));
      last = runner.Run(cmd);
      if (!last.Err) return plinthor::ok();
      return plinthor::fail(copyFailure(last));
    });
    ctx.out() << last.OutStr << last.ErrStr;
    // Prefers the plain run error to the copyFailure text, since skopeo's standard error has just
    // been printed. The failure is noted here and not returned, because the pool starts no further
    // jobs once one returns an error.
    if (!copied) failed[i] = last.Err ? *last.Err : copied.error();
    // Every copy is tried, whatever the others do.
    return plinthor::ok();
  });
  if (!st) return st.error();
  // With three images, a failure of the first alone yields no error, while a failure of the third
  // does, whatever happened to the others.
  if (total > 0 && failed[total - 1]) return failed[total - 1];
  return std::nullopt;
}

}  // namespace

plinthor::Status runGenerate(process::Runner& runner, const GenerateOptions& opts, std::ostream& out) {
  auto list = readImageMapping(opts.image.mappingFile);
  if (!list) return plinthor::fail(abortError(list.error()));
  // These point into *list, so the list must stay alive and unchanged until the loop below is
  // over.
  std::vector<const ImageInfo*> selected;
  for (const auto& image : *list) {
    if (!isUnchanged(image)) selected.push_back(&image);
  }
  const value::Value destMap = getDestRegistryMap(opts.image.destHost, opts.image.destPrefix, opts.image.monoRepo);
  const std::optional<value::Value> srcMap = getSrcRegistryMap(opts.srcHost);
  gotmpl::Template tmpl = createTemplate(runner);

  std::string script, srcList, destList;
  std::vector<Transfer> transfers;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const ImageInfo& image = *selected[i];
    std::string src = image.Src;
    // When there is a source map, the source name is the Dest template rendered with the source
    // registry's values, and it replaces image.Src entirely.
    if (srcMap) {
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
    // Numbers count only the selected images: of five with two unchanged, the blocks read 1 to 3
    // "of 3".
    script += transferBlock(src, *dest, i + 1, selected.size(), opts.insecure);
    transfers.push_back({src, *dest});
    srcList += src + "\n";
    destList += *dest + "\n";
  }

  // The first option set wins: listSrc, then listDest, then skopeo. With none set nothing is
  // printed, yet mapping and template errors are still returned.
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
    // The owner's execute bit is needed because sh is handed the path as a command to run, not as
    // a file to read. The script has no "#!" line; the shell then interprets it itself.
    if (auto st = fs::WriteFileAtomic(path, script, {0700, false}); !st) {
      out << script << "\n";
      out << "unable to create the file at " << path << " due to " << st.error().message() << "\n";
      return plinthor::ok();
    }
    const process::ExecCmd cmd = process::GetCmd("sh", {"-c", path});
    out << "running the command " << cmd.path << " -c " << path << " \n";
    out.flush();
    if (opts.run.jobs > 1) {
      if (auto failure = runTransfers(runner, transfers, opts, out)) {
        out << "command terminated with error \n" << failure->message() << "\n";
      }
    } else if (auto st = runner.ExecOnly(cmd); !st) {
      out << "command terminated with error \n" << st.error().message() << "\n";
    }
  }
  return plinthor::ok();
}

}  // namespace transfer

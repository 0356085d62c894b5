/*
 * Pushes the tars of an opened source to a registry by running skopeo, and sums up the result per
 * image. pushImages settles everything that can stop the run first: flags, destinations, source
 * contents and reference syntax. It then starts a job pool in which each job compares config
 * digests, copies if they differ or are unknown, and records its outcome in its own slot. The
 * final counts and the returned status come from those slots plus the indexed tars that no
 * destination named.
 */
#include "transfer/push.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "core/base64.h"
#include "core/json_text.h"
#include "core/strings.h"
#include "fs/files.h"
#include "fs/path.h"
#include "fs/private_dir.h"
#include "images/reference.h"
#include "transfer/image_config.h"
#include "transfer/job_pool.h"
#include "transfer/push_names.h"
#include "transfer/push_source.h"
#include "transfer/skopeo.h"
#include "transfer/stop.h"

namespace transfer {

namespace {

enum class Outcome { Pushed, Present, Failed };

// The destinations of the mapping file; none when there is no mapping file
// and none was asked for (the source's push script names them then).
plinthor::Result<std::optional<std::vector<PushTarget>>> mappingTargets(
    process::Runner& runner, const PushOptions& opts, const std::map<std::string, std::string>& vars) {
  // An absent optional means "ask the push script", which differs from a mapping file that lists
  // no images: that one gives an empty vector and the script is not consulted.
  if (!opts.mappingGiven && !fs::IsFile(opts.image.mappingFile)) return std::optional<std::vector<PushTarget>>();
  auto list = readImageMapping(opts.image.mappingFile);
  if (!list) return plinthor::fail(abortError(list.error()));
  gotmpl::Template tmpl = createTemplate(runner);
  auto targets = targetsFromMapping(*list, opts.image.monoRepo, vars, tmpl);
  if (!targets) return plinthor::fail(targets.error());
  return std::optional<std::vector<PushTarget>>(std::move(*targets));
}

// The destinations the source's push script of the naming mode pushes to.
plinthor::Result<std::vector<PushTarget>> scriptTargets(const PushOptions& opts, const PushSource& source,
                                                        const std::map<std::string, std::string>& vars,
                                                        std::ostream& out) {
  const std::string script = pushScriptName(opts.image.monoRepo);
  auto text = fs::readWholeFile(fs::Join({source.root(), script}));
  if (!text) {
    return plinthor::fail(abortError(plinthor::Error(
        "no mapping file " + opts.image.mappingFile + " and no " + script + " in " + opts.source, text.error())));
  }
  out << "no mapping file " << opts.image.mappingFile << ": the destinations are those of " << script << "\n";
  auto targets = targetsFromScript(*text, script, vars);
  if (!targets) return plinthor::fail(abortError(targets.error()));
  return targets;
}

// The config digest the registry holds under `dest`, when it holds an image
// there; none when it holds nothing, a list, or cannot be asked.
std::optional<std::string> registryConfigDigest(process::Runner& runner, const std::string& dest,
                                                const SkopeoAccess& access, const RetryPolicy& policy,
                                                JobContext& ctx) {
  // Lives outside the lambda because an attempt returns only a Status; the successful attempt
  // leaves its output here.
  std::string manifest;
  auto st = withRetries(policy, ctx, "lookup of " + dest, [&](int) -> plinthor::Status {
    process::ExecOutput r = runner.Run(process::GetCmd("skopeo", skopeoInspectArgs(dest, true, access)));
    if (r.Err) return plinthor::fail(skopeoFailureText(r));
    manifest = std::move(r.OutStr);
    return plinthor::ok();
  });
  // A failed lookup is not a failed push: the caller finds no matching digest and goes on to copy.
  if (!st) return std::nullopt;
  return manifestConfigDigest(manifest);
}

}  // namespace

// The auth value is base64 of "user:password", so user "a" with password "b" is stored as "YTpi".
// Host and value pass through JSON escaping, so quotes in a host cannot break the document.
std::string authFileJson(const std::string& host, const std::string& user, const std::string& password) {
  std::string json = "{\"auths\":{";
  plinthor::appendJsonString(json, host);
  json += ":{\"auth\":";
  plinthor::appendJsonString(json, plinthor::base64Encode(user + ":" + password));
  json += "}}}\n";
  return json;
}

// Standard error is preferred to standard output, and the process error is the last resort, so the
// text is never taken from an empty line.
std::string skopeoFailureText(const process::ExecOutput& result) {
  const auto lastLine = [](const std::string& text) -> std::string {
    std::string last;
    for (const std::string& line : plinthor::split(text, "\n")) {
      if (std::string t = plinthor::trimSpace(line); !t.empty()) last = std::move(t);
    }
    return last;
  };
  const std::string line = lastLine(result.ErrStr);
  // Skips the five characters of msg=" and copies up to the closing quote. A backslash is dropped
  // and the character after it kept, so msg="open \"a\": denied" yields: open "a": denied. An
  // escaped quote therefore does not end the message.
  if (const std::size_t at = line.find("msg=\""); at != std::string::npos) {
    std::string msg;
    for (std::size_t i = at + 5; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      msg += line[i];
    }
    return msg;
  }
  if (!line.empty()) return line;
  if (std::string out = lastLine(result.OutStr); !out.empty()) return out;
  return result.Err ? result.Err->message() : "failed";
}

plinthor::Status pushImages(process::Runner& runner, const PushOptions& opts, std::ostream& out) {
  const auto vars = pushScriptVariables(opts.image.destHost, opts.image.destPrefix);
  // A reference into vars, which has to stay alive and unchanged until the credentials are
  // written. at() throws if the key is missing, so pushScriptVariables must supply it even for an
  // empty host.
  const std::string& host = vars.at("DOCK_REG");
  if (host.empty()) return plinthor::fail(abortError("image push needs --dest-host, the host of the site's registry"));
  if (opts.user.empty() && !opts.password.empty()) return plinthor::fail(abortError("a password needs --dest-user"));
  if (!opts.user.empty() && opts.password.empty()) {
    return plinthor::fail(
        abortError("--dest-user needs a password: --dest-password-stdin or PLINTHOR_DEST_PASSWORD"));
  }

  // The mapping file first: a bad one stops before a bundle is unpacked.
  auto fromMapping = mappingTargets(runner, opts, vars);
  if (!fromMapping) return plinthor::fail(fromMapping.error());
  auto source = PushSource::Open(opts.source, out, opts.showProgress, opts.scratchRoot, opts.keys);
  if (!source) return plinthor::fail(source.error());
  // skopeo reads "docker-archive:PATH" up to the first ":" as the path.
  if (source->tarDir().find(':') != std::string::npos) {
    return plinthor::fail(abortError("skopeo cannot read tars under a path with \":\" [" + source->tarDir() +
                                     "]: move or link the directory elsewhere"));
  }
  // The script can be read only now, because it lies inside the source opened above.
  auto targets = *fromMapping ? std::move(**fromMapping) : scriptTargets(opts, *source, vars, out);
  if (!targets) return plinthor::fail(targets.error());

  std::vector<PushTarget> jobs;
  std::set<std::string> named;
  std::size_t absent = 0;
  for (const PushTarget& t : *targets) {
    // Recorded before the tar is looked for. Two entries with the same file name share one element
    // here but become two jobs, so one tar can go to two destinations.
    named.insert(t.fileName);
    if (!source->tars().contains(t.fileName)) {
      out << "not in the source: " << t.fileName << (t.src.empty() ? "" : " (" + t.src + ")") << "\n";
      ++absent;
      continue;
    }
    jobs.push_back(t);
  }
  std::size_t unnamed = 0;
  for (const std::string& tar : source->tars()) {
    if (named.contains(tar)) continue;
    if (!source->indexed(tar)) {
      // Not part of the bundle: a file that merely lies beside it.
      out << "warning: " << tar << " is neither in index.yaml nor named by an image of the mapping, not pushed\n";
      continue;
    }
    out << "failed " << tar << ": no image of the mapping names it\n";
    // Counted apart from jobs because there is no destination to try; the count joins the failures
    // in the summary and in the returned status.
    ++unnamed;
  }
  // Gathers every bad destination before failing, so that one run shows them all.
  std::string invalid;
  for (const PushTarget& t : jobs) {
    if (auto ref = images::parseReference(t.dest); !ref) {
      invalid += (invalid.empty() ? "" : "; ") + t.fileName + " -> [" + t.dest + "]: " + ref.error().message();
    }
  }
  if (!invalid.empty()) return plinthor::fail(abortError("invalid destinations, nothing pushed: " + invalid));
  // The total covers jobs and unnamed tars but not entries absent from the source. With 5 jobs of
  // which 2 fail, and 1 unnamed tar, the message says 3 of 6.
  const auto notAllThere = [&](std::size_t failed) {
    return plinthor::fail(fatalError("image push: " + std::to_string(failed) + " of " +
                                     std::to_string(jobs.size() + unnamed) + " images are not in the registry"));
  };

  // Returns before credentials are written or skopeo is started, yet still fails when an indexed
  // tar has no destination.
  if (opts.dryRun) {
    for (const PushTarget& t : jobs) out << t.fileName << " -> " << t.dest << "\n";
    out << "dry run: " << jobs.size() << " images to push, nothing pushed\n" << std::flush;
    if (unnamed > 0) return notAllThere(unnamed);
    return plinthor::ok();
  }

  SkopeoAccess inspect;  // an inspect reads the src side of the access record
  SkopeoAccess copy;
  inspect.srcTlsVerify = copy.destTlsVerify = !opts.insecure;
  inspect.srcCertDir = copy.destCertDir = opts.certDir;
  // Declared outside the block so that the directory, and the auth file in it, outlasts every
  // skopeo run of the pool. Without a user it stays empty and no auth file is set.
  std::optional<fs::PrivateDir> authDir;
  if (!opts.user.empty()) {
    auto dir = fs::PrivateDir::Create("plinthor-push-auth-");
    if (!dir) return plinthor::fail(fatalError("error while writing the credentials file", dir.error()));
    auto file = dir->WriteFile("auth.json", authFileJson(host, opts.user, opts.password));
    if (!file) return plinthor::fail(fatalError("error while writing the credentials file", file.error()));
    inspect.srcAuthFile = copy.destAuthFile = *file;
    authDir = std::move(*dir);
  }

  const std::size_t total = jobs.size();
  // Starting at Failed means a job that gives up, or is never started, counts as failed without
  // further code. Jobs running at once write different elements, so the vector needs no lock as
  // long as it is not resized.
  std::vector<Outcome> outcomes(total, Outcome::Failed);
  PoolOptions pool;
  pool.jobs = opts.run.jobs;
  pool.live = opts.run.live;
  // Holds jobs by reference, as the job function does, so the vector must not change while the
  // pool runs.
  pool.name = [&jobs](std::size_t i) { return jobs[i].dest; };
  out << std::flush;
  // Every image is tried and reported: a job records its failure and
  // succeeds, so that one bad image does not keep the others out.
  auto ran = runJobs(total, pool, out, [&](JobContext& ctx) -> plinthor::Status {
    const std::size_t i = ctx.index();
    const PushTarget& t = jobs[i];
    const std::string line = "(" + std::to_string(i + 1) + " of " + std::to_string(total) + ") ";
    const std::string what = t.fileName + " -> " + t.dest;
    const std::string tar = source->tarPath(t.fileName);
    ctx.status("reading the image config");
    // A tar whose config cannot be read is copied: skopeo tells whether it is usable.
    if (auto local = archiveConfigDigest(tar)) {
      ctx.status("looking up");
      // An empty optional never equals a digest, so an image that is missing or could not be
      // looked up falls through to the copy.
      if (registryConfigDigest(runner, t.dest, inspect, opts.run.retry, ctx) == *local) {
        outcomes[i] = Outcome::Present;
        ctx.out() << line << "already present " << what << "\n";
        return plinthor::ok();
      }
    }
    auto copied = withRetries(opts.run.retry, ctx, t.dest, [&](int attempt) -> plinthor::Status {
      // The first try is not a retry: with retries at 2 the status reads "attempt 2 of 3:
      // copying". A negative setting counts as zero.
      const int tries = 1 + std::max(0, opts.run.retry.retries);
      ctx.status(attempt == 1 ? "copying"
                              : "attempt " + std::to_string(attempt) + " of " + std::to_string(tries) + ": copying");
      process::ExecOutput r =
          runner.Run(process::GetCmd("skopeo", skopeoCopyArgs("docker-archive:" + tar, "docker://" + t.dest, copy)));
      if (r.Err) return plinthor::fail(skopeoFailureText(r));
      return plinthor::ok();
    });
    if (!copied) {
      ctx.out() << line << "failed " << what << ": " << copied.error().message() << "\n";
      return plinthor::ok();
    }
    outcomes[i] = Outcome::Pushed;
    ctx.out() << line << "pushed " << what << "\n";
    return plinthor::ok();
  });
  // failed starts from the unnamed tars, so the summary line and the returned error give the same
  // number.
  std::size_t pushed = 0, present = 0, failed = unnamed;
  for (const Outcome o : outcomes) {
    if (o == Outcome::Pushed) ++pushed;
    else if (o == Outcome::Present) ++present;
    else ++failed;
  }
  out << pushed << " pushed, " << present << " already present, " << failed << " failed";
  if (absent > 0) out << ", " << absent << " not in the source";
  out << "\n" << std::flush;
  // Tested after the summary is printed, so the counts appear even when the pool itself failed;
  // that error takes precedence over the count of failed images.
  if (!ran) return plinthor::fail(fatalError("image push stopped", ran.error()));
  if (failed > 0) return notAllThere(failed);
  return plinthor::ok();
}

}  // namespace transfer

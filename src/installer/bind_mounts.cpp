/*
 * Bind-mounts the configured directories from under one base directory and records them in the
 * fstab, or lists the shell commands in a dry run. ProcessMounts picks the base and the label;
 * mountDisks reads both tables once, then handles the chosen points in configuration order. The
 * live mount and the fstab line are checked separately, so a repeated run supplies just the half
 * that is absent. A failed command or write stops the run and leaves earlier points mounted, while
 * a conflicting fstab source fails it after the loop.
 */
#include "installer/bind_mounts.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "core/stdout_stream.h"
#include "core/strings.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "fs/path.h"
#include "installer/mount_table.h"
#include "log/logger.h"

namespace installer {

namespace {

constexpr unsigned kNewFstabMode = 0644;

// True for ENOENT alone. Another lstat error counts as present, so the later read can report it
// instead of the fstab being taken as empty and overwritten.
bool isMissing(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// A path inside a double-quoted shell word: ", \, $ and ` are escaped.
std::string inDoubleQuotes(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

// The shell form of the fstab update, which the log and the dry-run listing
// show; the tool appends the line itself.
std::string echoForm(const std::string& src, const std::string& dest, const std::string& fstab) {
  return "echo \"" + inDoubleQuotes(src) + " " + inDoubleQuotes(dest) + " none defaults,bind 0 0\" >> " + fstab;
}

// Serves both tables. The cat command goes through the runner in a dry run too, since the listing
// depends on what the tables hold.
plinthor::Result<FsTabInfo> parseFsTab(process::Runner& runner, const std::string& path) {
  const process::ExecCmd cmd = process::GetCmd("cat", {path});
  auto text = runner.ExecAndGet(cmd);
  if (!text) return plinthor::fail("error while executing " + cmd.path + " " + plinthor::goList(cmd.args), text.error());
  return parseFsTabText(*text);
}

plinthor::Status backupFileWIthTs(const std::string& src) {
  // A missing fstab has nothing to save, which is a success. The suffix below is the time in
  // seconds, so two backups within one second share a name.
  if (!fs::IsFile(src)) return plinthor::ok();
  const std::string backup = src + "." + std::to_string(static_cast<long long>(std::time(nullptr)));
  logging::info("create a backup of the file [" + src + "] -> [" + backup + "]");
  return fs::CopyFile(src, backup, true);
}

// Rewrites the fstab with one more line; a missing file is created.
plinthor::Status appendFsTabLine(const std::string& fstab, const std::string& line) {
  std::string content;
  if (!isMissing(fstab)) {
    auto current = fs::readWholeFile(fstab);
    if (!current) return plinthor::fail(current.error());
    content = std::move(*current);
  }
  // Without this newline the new entry would run on from an unterminated last line and spoil both.
  if (!content.empty() && content.back() != '\n') content += '\n';
  content += line + "\n";
  return fs::WriteFileAtomic(fstab, content, {kNewFstabMode, true});
}

// Makes sure both directories exist; a dry run returns the commands instead.
plinthor::Result<std::vector<std::string>> createMountDirs(const std::string& src, const std::string& dest,
                                                           const MountOpts& opts) {
  std::vector<std::string> commands;
  const std::pair<const std::string*, const char*> dirs[] = {{&src, "source"}, {&dest, "destination"}};
  for (const auto& [dir, role] : dirs) {
    if (fs::IsDir(*dir)) continue;
    if (opts.DryRun) {
      commands.push_back("mkdir -p " + *dir);
      continue;
    }
    logging::info(std::string("creating the ") + role + " directory " + *dir);
    if (auto made = fs::MkdirAll(*dir, fs::DIR_PERM); !made) {
      return plinthor::fail("error while creating the directory " + *dir, made.error());
    }
  }
  return commands;
}

plinthor::Status mountDisks(process::Runner& runner, const MountOpts& opts, const std::string& srcBase,
                            const std::string& label, const PlinthorCfg& cfg, const MountTables& tables,
                            std::ostream& out) {
  auto mounted = parseFsTab(runner, tables.mounts);
  if (!mounted) return plinthor::fail("error while listing the " + tables.mounts, mounted.error());
  FsTabInfo fstab;
  // A missing fstab leaves an empty map and is created by the first append. The mounts table above
  // gets no such allowance and must be readable.
  if (!isMissing(tables.fstab)) {
    auto parsed = parseFsTab(runner, tables.fstab);
    if (!parsed) return plinthor::fail("error while listing the " + tables.fstab, parsed.error());
    fstab = std::move(*parsed);
  }

  bool fstabBkp = false;
  bool hasError = false;
  const auto& points = cfg.Mount.Points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!label.empty() && points[i].Label != label) continue;
    std::string rel = points[i].Dir;
    // Leading slashes go so that the point lands below the base: /var/lib with the base /data
    // gives the source /data/var/lib and the destination /var/lib. For a text that is empty or all
    // slashes, the search returns npos and erase clears it.
    rel.erase(0, rel.find_first_not_of('/'));
    const std::string src = fs::Join({srcBase, rel});
    const std::string dest = fs::Clean(points[i].Dir);
    std::vector<std::string> listing;

    const process::ExecCmd mountCmd = process::GetCmd("mount", {"--bind", src, dest});
    const std::string mountLine = process::commandLine(mountCmd);
    const std::string echoLine = echoForm(src, dest, tables.fstab);

    // An existing mount is accepted whatever its source, which is just logged; the fstab check
    // further down does compare sources.
    if (auto at = mounted->destMap.find(dest); at != mounted->destMap.end()) {
      logging::info("mount: the destination [" + dest + "] is already mounted at [" + at->second + "]");
    } else {
      // A bind mount needs both directories to exist, so they come first, and a dry run lists
      // their mkdir commands ahead of the mount line.
      auto commands = createMountDirs(src, dest, opts);
      if (!commands) return plinthor::fail(commands.error());
      if (opts.DryRun) {
        listing = std::move(*commands);
        listing.push_back(mountLine);
      } else {
        logging::info("mounting: " + mountLine);
        if (auto st = runner.ExecOnly(mountCmd); !st) {
          return plinthor::fail("error running the command [" + mountLine + "]", st.error());
        }
      }
    }

    if (auto at = fstab.destMap.find(dest); at != fstab.destMap.end()) {
      if (at->second == src) {
        logging::info("fstab: the destination [" + dest + "] is already mounted at [" + src + "]");
      } else {
        logging::error("fstab: Invalid Mount Source for [" + dest + "] expected=[" + src + "]; actual=[" +
                       at->second + "]");
        // The conflicting line stays as it is and the loop goes on, so one run can log several
        // conflicts before failing.
        hasError = true;
      }
    } else if (opts.DryRun) {
      listing.push_back(echoLine);
    } else {
      // One backup serves the whole run. It is taken before the first append, so it holds the
      // fstab as it was before this run changed it.
      if (!fstabBkp) {
        if (auto st = backupFileWIthTs(tables.fstab); !st) {
          return plinthor::fail("error while backup of the file " + tables.fstab, st.error());
        }
      }
      logging::info("updating fstab: " + echoLine);
      if (auto st = appendFsTabLine(tables.fstab, fstabBindLine(src, dest)); !st) {
        return plinthor::fail("error running the command [" + echoLine + "]", st.error());
      }
      fstabBkp = true;
    }

    if (opts.DryRun && !listing.empty()) {
      if (i == 0) out << '\n';
      out << "# mount: " << src << ' ' << dest << '\n';
      for (const auto& line : listing) out << line << '\n';
      out << '\n';
      out.flush();
    }
  }
  if (hasError) return plinthor::fail("there are errors related to mount points; please review and retry-again");
  return plinthor::ok();
}

}  // namespace

plinthor::Status ProcessMounts(process::Runner& runner, const MountOpts& opts, const PlinthorCfg& config) {
  return ProcessMounts(runner, opts, config, MountTables{}, plinthor::stdoutStream());
}

plinthor::Status ProcessMounts(process::Runner& runner, const MountOpts& opts, const PlinthorCfg& config,
                               const MountTables& tables, std::ostream& out) {
  // MountAllTo wins when both are set, and its empty label selects every point; MountDataTo
  // selects just the points labelled "data".
  if (!opts.MountAllTo.empty()) return mountDisks(runner, opts, opts.MountAllTo, "", config, tables, out);
  if (!opts.MountDataTo.empty()) return mountDisks(runner, opts, opts.MountDataTo, "data", config, tables, out);
  logging::info("not mounting any directories");
  return plinthor::ok();
}

}  // namespace installer

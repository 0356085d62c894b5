#include "installer/image_loader.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/strings.h"
#include "core/syserr.h"
#include "fs/files.h"
#include "log/logger.h"

namespace installer {

plinthor::Status LoadImages(process::Runner& runner, const InstallerOpts& opts, const std::string& baseDir) {
  const std::string dir = baseDir + "/images";
  if (!fs::IsDir(dir)) {
    logging::warn("The image directory [" + dir + "] doesn't exist, skipping the image load");
    return plinthor::ok();
  }
  logging::info("loading the images from the directory [" + dir + "]");
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return plinthor::fail("error while listing the images from " + dir,
                          plinthor::Error(plinthor::pathError("open", dir, errno)));
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (!plinthor::endsWith(name, ".tar")) continue;
    const std::string path = dir + "/" + name;
    logging::info("Loading the image from " + path);
    if (opts.DryRun) continue;
    if (auto st = runner.ExecOnly(process::GetCmd("ctr", {"-n=k8s.io", "images", "import", path})); !st) {
      return plinthor::fail("error while loading the image [" + path + "]", st.error());
    }
  }
  return plinthor::ok();
}

}  // namespace installer

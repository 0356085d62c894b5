/*
 * Connects the command-line flags of the install commands to the records the installer engine
 * takes. The registration helpers bind flags to fields of one installCmdOpts, so that record has
 * to outlive flag parsing. After parsing, createInstallerOpts and createRegistryOpts copy the
 * fields out; ProcessRegistryOpts then replaces the "not given" markers, and needs the installer
 * options first because the default host depends on Airgap. preInstallNiValidate is a separate
 * check on the Helm values files.
 */
#include "cmd/install_opts.h"

#include "fs/files.h"
#include "installer/helm_args.h"
#include "templates/registry.h"

namespace cmd {

// The default lives in the registration and not in the record, so a command that skips this helper
// leaves namespace_ empty.
void namespaceFlag(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addString("namespace", "n", &opts.namespace_, "nembrix",
                  "The namespace to install the platform, defaults to nembrix");
}

void releaseNameFlag(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addString("release-name", "", &opts.releaseName, "nembrix-installer",
                  "The release name for the nembrix-installer");
}

void dryRunFlag(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addBool("dry-run", "", &opts.dryRun, false, "Execute in dry run mode");
}

void versionFlag(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addString("version", "", &opts.version, "", "The version of the platform to install");
}

// The three lists stay separate, so the order in which a user mixed --ni-set and --ni-values is
// not kept.
void helmFlags(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addStringArray("ni-set", "", &opts.helmSet, "The '--set' helm args for the nembrix installer");
  flags.addStringArray("ni-set-file", "", &opts.helmSetFile, "The '--set-file' helm args for the nembrix installer");
  flags.addStringArray("ni-values", "", &opts.helmValuesFile, "The '--values' helm args for nembrix installer");
}

void skipImageLoadFlag(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addBool("skip-image-load", "", &opts.skipImageLoad, false,
                "Skip loading the images, applicable \nonly to airgapped installations. The image loading will be "
                "skipped anyway for non-airgapped installations");
}

// Calls dryRunFlag itself, while niInstallFlags does not, so a command built from niInstallFlags
// alone has to add --dry-run on its own.
void sharedInstallFlags(cli::FlagSet& flags, installCmdOpts& opts) {
  flags.addBool("airgap", "", &opts.airgap, false,
                "Enable / Disable the airgap install mode. \n"
                "In case of non-airgap install mode, the images will be fetched from nembrix docker registry over "
                "internet.\n"
                "In case of airgap mode, the images will be packaged along with the installation bundle and will be "
                "loaded into the registry. \n"
                "If no registry info is set then the bundled images will be loaded locally in the node.");
  flags.addString("dns", "", &opts.dns, "",
                  "The dns for the nembrix platform installer. \n"
                  "If not set the output of the command $(hostname -f) will be used.\n"
                  "This DNS is used for generating the TLS certificates and also for accessing the platform, so it "
                  "has to be externally accessible.\n"
                  "If the dns refers to a load balancer, then the lb must be configured as TLS pass-through.\n");
  flags.addString("email", "", &opts.email, "",
                  "The email of the admin user. If not set, the address admin@<domain of the dns> is used.\n"
                  "eg. for the dns [ni.lab.example.com] the email will be [admin@example.com]");
  flags.addString("password", "", &opts.password, "",
                  "The password for the admin user.\n"
                  "If not set, a password will be generated and written to the file './passwd'.\n"
                  "The file 'passwd' holding the password can also be created beforehand in the same directory,\n"
                  "eg. [ echo 'My-S3cret-Passw0rd' > passwd ] or [ vi passwd ]");
  // One table serves the help of both registry flags, since host and prefix together decide the
  // final image name.
  const std::string registryExamples =
      "Examples for the image [registry/repo-path/name:tag]:\n"
      "  host=\"\"             prefix=\"\"         -> registry/repo-path/name:tag\n"
      "  host=reg.local      (prefix not set) -> reg.local/repo-path/name:tag\n"
      "  host=reg.local      prefix=org      -> reg.local/org/name:tag\n"
      "  host=reg.local/sfx  (prefix not set) -> reg.local/sfx/repo-path/name:tag\n"
      "  host=reg.local/sfx  prefix=org/team -> reg.local/sfx/org/team/name:tag";
  // The marker is the default because an empty string is a valid choice here: an explicit "" keeps
  // the host of each image, while leaving the flag out lets ProcessRegistryOpts pick one.
  flags.addString("registry-host", "", &opts.registryHost, kRegistryUnset,
                  "The host name of the docker image registry, eg. docker.io\n"
                  "If explicitly set to empty (\"\"), the host of each image is used.\n"
                  "The value may carry a path suffix after the host, eg. reg.local/sfx\n" +
                      registryExamples);
  flags.addString("registry-prefix", "", &opts.registryPrefix, kRegistryUnset,
                  "The path prefix for the docker image registry.\n"
                  "If explicitly set to empty (\"\"), the path of each image is used.\n" +
                      registryExamples);
  flags.addString("registry-user", "", &opts.registryUser, "", "The username for the docker image registry");
  flags.addString("registry-password", "", &opts.registryPassword, "", "The password of the docker image registry");
  flags.addBool(templates::DockerRegistryMonoRepoModeOpt, "", &opts.singleRepo, false,
                "Use this flag only when all the images are uploaded to a single repo within the docker registry");
  dryRunFlag(flags, opts);
  flags.addBool("multi-node", "", &opts.multiNode, false,
                "The configuration for the multi node installation will be used.\nDefaults to single node installation");
}

// Reuses the single-flag helpers so that --namespace, --release-name, --version and the Helm flags
// keep the same names and defaults as in commands that pick them one by one.
void niInstallFlags(cli::FlagSet& flags, installCmdOpts& opts) {
  namespaceFlag(flags, opts);
  releaseNameFlag(flags, opts);
  versionFlag(flags, opts);
  flags.addStringArray("ni-args", "i", &opts.tfiArgs,
                       "The input args to the installer. These values will go into the 'cluster.tfi.x'");
  helmFlags(flags, opts);
  flags.addBool("disable-installer-auth", "", &opts.insecureNi, false,
                "The authentication for the nembrix installer ui will be disabled");
}

}  // namespace cmd

namespace cmd {

// Copies field by field, so a new installer setting needs a line here as well as a flag. Registry
// values, skipImageLoad, skipKurl and the mount paths are not carried over; a driver has to take
// them from the flag record.
installer::InstallerOpts createInstallerOpts(const installCmdOpts& opts) {
  installer::InstallerOpts o;
  o.Version = opts.version;
  o.TrustedKeys = opts.keys;
  o.Airgap = opts.airgap;
  o.Email = opts.email;
  o.Dns = opts.dns;
  o.Password = opts.password;
  o.InsecureNi = opts.insecureNi;
  o.HelmSet = opts.helmSet;
  o.HelmSetFile = opts.helmSetFile;
  o.Tfi = opts.tfiArgs;
  o.HelmValues = opts.helmValuesFile;
  o.DryRun = opts.dryRun;
  o.Namespace = opts.namespace_;
  o.SkipWorkflowExec = opts.skipWorkflowExec;
  o.MultiNode = opts.multiNode;
  o.ReleaseName = opts.releaseName;
  return o;
}

// Values are matched by position, and the first four are all strings: swapping two would still
// compile and pass, say, the password as the user name.
installer::RegistryOpts createRegistryOpts(const installCmdOpts& opts) {
  return installer::RegistryOpts{opts.registryHost, opts.registryPrefix, opts.registryUser, opts.registryPassword,
                                 opts.singleRepo};
}

// rOpts is a copy, so the caller's record keeps its markers. For example, Host "<>" with Airgap
// false becomes publicRegistryHost(), while Host "" does not match the marker and stays empty.
installer::RegistryOpts ProcessRegistryOpts(const installer::InstallerOpts& instOpts, installer::RegistryOpts rOpts) {
  if (rOpts.Host == kRegistryUnset) {
    rOpts.Host = instOpts.Airgap ? installer::dockerHubRegistryHost() : installer::publicRegistryHost();
  }
  // From here on an omitted prefix and an explicitly empty one look the same.
  if (rOpts.Prefix == kRegistryUnset) rOpts.Prefix.clear();
  return rOpts;
}

// Looks only at whether each file is there, not at its contents. With no --ni-values the loop does
// nothing and the result is ok.
plinthor::Status preInstallNiValidate(const installCmdOpts& opts) {
  for (const auto& file : opts.helmValuesFile) {
    if (!fs::IsFile(file)) return plinthor::fail("The helm values file [" + file + "] is not found");
  }
  return plinthor::ok();
}

}  // namespace cmd

// hostfacts: the machine's CPU counts, total memory, mounted file systems and
// the free space under one path, as one indented JSON object in the shape of
// the oracle's mode of the same name. A fact that fails gets an "...Error"
// member and its zero value.

#include "core/json_text.h"
#include "core/strings.h"
#include "hostinfo/facts.h"
#include "modes.h"

namespace {

// Builds one JSON object by hand in a string and prints it in a single write at the end. The
// helpers append whole lines that end in a comma, so the order of the calls is the order of the
// members, and something must always follow them; the free space comes last and ends without one.
// Facts are tested one by one, and a failed one still leaves the exit status at 0.
std::string quoted(std::string_view s) {
  std::string out;
  plinthor::appendJsonString(out, s);
  return out;
}

// T{} keeps the member present when the fact failed: a failed memory lookup gives "memTotal": 0
// and then "memError" with the message. Both names go in unescaped, so they must be plain
// literals.
template <class T>
void member(std::string& out, const char* name, const plinthor::Result<T>& fact, const char* errorName) {
  out += "  \"" + std::string(name) + "\": " + std::to_string(fact ? *fact : T{}) + ",\n";
  if (!fact) out += "  \"" + std::string(errorName) + "\": " + quoted(fact.error().message()) + ",\n";
}

// A failed lookup and an empty list both print []; only the partitionsError member after it tells
// them apart.
void partitions(std::string& out, const plinthor::Result<std::vector<hostinfo::Partition>>& parts) {
  if (!parts || parts->empty()) {
    out += "  \"partitions\": [],\n";
  } else {
    out += "  \"partitions\": [\n";
    for (std::size_t i = 0; i < parts->size(); ++i) {
      const auto& p = (*parts)[i];
      out += "    {\n";
      out += "      \"device\": " + quoted(p.Device) + ",\n";
      out += "      \"mountpoint\": " + quoted(p.Mountpoint) + ",\n";
      out += "      \"fstype\": " + quoted(p.Fstype) + ",\n";
      // An empty option string becomes an empty list without asking split, which leads to the
      // one-line [] form below.
      const auto opts = p.Opts.empty() ? std::vector<std::string>{} : plinthor::split(p.Opts, ",");
      if (opts.empty()) {
        out += "      \"opts\": []\n";
      } else {
        out += "      \"opts\": [\n";
        for (std::size_t k = 0; k < opts.size(); ++k) {
          // Commas go between elements only: with "rw,relatime", k = 0 gives 1 < 2 and a comma, k
          // = 1 gives 2 < 2 and none.
          out += "        " + quoted(opts[k]) + (k + 1 < opts.size() ? ",\n" : "\n");
        }
        out += "      ]\n";
      }
      out += i + 1 < parts->size() ? "    },\n" : "    }\n";
    }
    out += "  ],\n";
  }
  if (!parts) out += "  \"partitionsError\": " + quoted(parts.error().message()) + ",\n";
}

int hostfacts(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    probe::err("usage: hostfacts [PATH]\n");
    return 2;
  }
  const std::string path = args.empty() ? "/" : args[0];
  const auto& facts = hostinfo::systemFacts();
  std::string out = "{\n";
  member(out, "logicalCpus", facts.LogicalCpus(), "logicalCpusError");
  member(out, "physicalCpus", facts.PhysicalCpus(), "physicalCpusError");
  member(out, "memTotal", facts.MemTotal(), "memError");
  partitions(out, facts.Partitions());
  out += "  \"usagePath\": " + quoted(path) + ",\n";
  const auto free = facts.FreeBytes(path);
  // The line is left open because it may be the last member; the error member, if needed, brings
  // its own leading comma and newline.
  out += "  \"usageFree\": " + std::to_string(free ? *free : 0);
  if (!free) out += ",\n  \"usageError\": " + quoted(free.error().message());
  out += "\n}\n";
  probe::out(out);
  return 0;
}

probe::ModeRegistrar reg("hostfacts", "[PATH]", hostfacts);

}  // namespace

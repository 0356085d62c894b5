#include "hostinfo/facts.h"

namespace hostinfo {
namespace {

class SystemFacts final : public HostFacts {
 public:
  plinthor::Result<int64_t> LogicalCpus() const override { return plinthor::fail("not implemented yet"); }
  plinthor::Result<int64_t> PhysicalCpus() const override { return plinthor::fail("not implemented yet"); }
  plinthor::Result<uint64_t> MemTotal() const override { return plinthor::fail("not implemented yet"); }
  plinthor::Result<std::vector<Partition>> Partitions() const override {
    return plinthor::fail("not implemented yet");
  }
  plinthor::Result<uint64_t> FreeBytes(const std::string&) const override {
    return plinthor::fail("not implemented yet");
  }
};

}  // namespace

const HostFacts& systemFacts() {
  static const SystemFacts facts;
  return facts;
}

}  // namespace hostinfo

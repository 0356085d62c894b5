// Blocks that hold the composed nodes and their texts, freed together with
// the composer; one allocation per node would dominate the time spent on
// large files.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "yaml/node.h"

namespace yaml::detail {

class Arena {
 public:
  Node* node() {
    if (used_ == kNodesPerBlock) {
      nodes_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
      used_ = 0;
    }
    return &nodes_.back()[used_++];
  }

  std::string_view text(const char* p, std::size_t n) {
    if (n == 0) return {};
    if (n > kTextBlock / 4) {
      big_.push_back(std::make_unique<char[]>(n));
      std::memcpy(big_.back().get(), p, n);
      return {big_.back().get(), n};
    }
    if (textUsed_ + n > kTextBlock) {
      texts_.push_back(std::make_unique<char[]>(kTextBlock));
      textUsed_ = 0;
    }
    char* dst = texts_.back().get() + textUsed_;
    std::memcpy(dst, p, n);
    textUsed_ += n;
    return {dst, n};
  }

 private:
  static constexpr std::size_t kNodesPerBlock = 1024;
  static constexpr std::size_t kTextBlock = 64 * 1024;
  std::vector<std::unique_ptr<Node[]>> nodes_;
  std::size_t used_ = kNodesPerBlock;
  std::vector<std::unique_ptr<char[]>> texts_;
  std::size_t textUsed_ = kTextBlock;
  std::vector<std::unique_ptr<char[]>> big_;
};

}  // namespace yaml::detail

// Byte-order marks where Go's reader and libyaml's part: marks after the
// first character, and the line starts Go drops after two leading marks.
#include "yaml/compose.h"

#include <algorithm>

#include "yaml/go_compat.h"

namespace yaml::detail {

void Composer::skipLineStarts() {
  // Bytes of input in Go's first block, the leading mark included.
  constexpr std::size_t kFirstBlock = 512;
  if (owned_.empty()) {
    owned_.assign(text_);
    text_ = owned_;
  }
  std::size_t from = kTwoBoms.size();
  std::ptrdiff_t grown = 0;  // bytes added by the replacements so far
  for (;;) {
    std::size_t at = owned_.find_first_of("\r\n", from);
    if (at == std::string::npos) return;
    std::size_t start = at + 1;
    if (owned_[at] == '\r' && start < owned_.size() && owned_[start] == '\n') ++start;
    if (start >= owned_.size() || static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) - grown) >= kFirstBlock) {
      return;
    }
    from = start;
    if (owned_[start] == ' ') continue;
    const char c = owned_[start];
    auto spanned = scalarSpans(start, c == '\n' || c == '\r' || c == '\t');
    if (!spanned) return;  // the scanner fails before this line
    if (*spanned > start) {
      from = *spanned - 1;  // every line start inside the scalar is spanned too
      continue;
    }
    if (*spanned == start) continue;
    std::size_t width = 1;
    if (owned_[start] != '\r' && owned_[start] != '\n') {
      while (start + width < owned_.size() && (static_cast<unsigned char>(owned_[start + width]) & 0xC0) == 0x80) {
        ++width;
      }
    }
    owned_.replace(start, width, kBom);
    text_ = owned_;
    grown += static_cast<std::ptrdiff_t>(kBom.size()) - static_cast<std::ptrdiff_t>(width);
    from = start + kBom.size();
  }
}

std::optional<std::size_t> Composer::scalarSpans(std::size_t at, bool blank) {
  std::size_t index = 0;  // libyaml's character index: after the leading mark
  std::vector<std::size_t> byteOf;  // byte offset of each character index
  for (std::size_t i = kBom.size(); i < at; ++i) {
    if ((static_cast<unsigned char>(owned_[i]) & 0xC0) != 0x80) {
      byteOf.push_back(i);
      ++index;
    }
  }
  // Only blanks and line breaks from character `from` up to `at`.
  auto blanksUpTo = [&](std::size_t from) {
    if (from >= byteOf.size()) return true;
    return owned_.find_first_not_of(" \t\r\n", byteOf[from]) >= at;
  };
  bool readsOn = false;  // the last token is a plain or block scalar
  yaml_parser_t p;
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(owned_.data()), owned_.size());
  std::optional<std::size_t> result;
  for (;;) {
    yaml_token_t tok;
    if (!yaml_parser_scan(&p, &tok)) break;
    const bool end = tok.type == YAML_STREAM_END_TOKEN;
    const auto first = tok.start_mark.index, last = tok.end_mark.index;
    const bool scalar = tok.type == YAML_SCALAR_TOKEN;
    const bool quoted = scalar && (tok.data.scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE ||
                                   tok.data.scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    yaml_token_delete(&tok);
    if (scalar && first < index && last > index) {
      // The byte after the token's last character.
      std::size_t b = at;
      for (auto n = last - index; n > 0 && b < owned_.size(); --n) {
        ++b;
        while (b < owned_.size() && (static_cast<unsigned char>(owned_[b]) & 0xC0) == 0x80) ++b;
      }
      result = std::max(b, at + 1);
      break;
    }
    if (end || first >= index) {
      result = 0;
      break;
    }
    readsOn = scalar && !quoted && blank && blanksUpTo(last);
  }
  if (result && *result == 0 && readsOn) result = at;
  yaml_parser_delete(&p);
  return result;
}

void Composer::hideMarks(std::size_t lead) {
  // A private-use character is three bytes like the mark, so offsets stay put.
  const std::string seq = detail::freshStandIn(text_);
  if (seq.empty()) return;
  owned_.assign(text_);
  for (auto at = owned_.find(kBom, lead); at != std::string::npos; at = owned_.find(kBom, at + 3)) {
    owned_.replace(at, 3, seq);
  }
  standIns_.push_back({seq, std::string(kBom)});
  text_ = owned_;
}

}  // namespace yaml::detail

// libyaml's errors that Go's scanner does not give, rewritten away in the
// text before it is read again; the bulk rewrites made on the lexical
// pass's guesses, checked as the reader meets them.
#include "yaml/compose.h"

#include <algorithm>

#include "yaml/go_compat.h"

namespace yaml::detail {

namespace {

// When the problem's line is zero the context's line stands in, named the parser's way even for a
// scanner error; with both zero the message carries no line.
std::string errorText(const yaml_parser_t& p) {
  const std::string where = p.problem_mark.line != 0 ? lineOf(p.problem_mark.line, p.error == YAML_SCANNER_ERROR)
                                                     : lineOf(p.context_mark.line, false);
  return where + (p.problem != nullptr ? p.problem : "unknown problem parsing YAML content");
}

}  // namespace

// A false answer also changes text_: the guesses from checkedTo_ on are undone, so the caller has
// to restart the reader before going on.
bool Composer::guessesHold() {
  if (!guessing()) return true;
  const auto reached = std::max({parser_.mark.index, parser_.problem_mark.index, parser_.context_mark.index});
  // libyaml looks a few characters past its mark.
  const std::size_t limit = std::min(text_.size(), byteAt(reached) + 16);
  if (checkedTo_ < limit && guessIn(checkedTo_, limit)) {
    keepCheckedGuesses(checkedTo_, limit);
    return false;
  }
  return true;
}

void Composer::checkTag(const yaml_mark_t& mark) { retagAt(tagStart(mark), flowDepth_); }

// An anchor may stand before the tag, so it and the blanks after it are stepped over: for "&a !t"
// starting at byte 10 the answer is 13.
std::size_t Composer::tagStart(const yaml_mark_t& mark) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t at = byteAt(mark.index);
  if (at < text_.size() && text_[at] == '&') {
    while (at < text_.size() && !blank(text_[at])) ++at;
    while (at < text_.size() && blank(text_[at])) ++at;
  }
  return at;
}

// Returns only when the tag at this place needs no escapes; otherwise text_ is rewritten and Retry
// thrown.
void Composer::retagAt(std::size_t at, int flowDepth) {
  if (!detail::tagNeedsEscapes(text_, at)) return;
  if (lineOfByte(at) >= guessFromLine_ && bulkTagCaseFree()) {
    tagGuess_ = true;
    owned_ = detail::escapeTags(text_, detail::guessTokens(text_, at, flowDepth, false).tags, tagCase_ == TagCase::Upper);
  } else {
    // Upper case leaves a Lower pick of bulkTagCaseFree unused, so a later undo passes over this
    // escape.
    owned_ = detail::escapeTags(text_, {at}, true);
  }
  text_ = owned_;
  throw Retry{};
}

// Picks a letter case that no tag escape in the text uses yet, so that guessed escapes can be told
// from those already there. With %5b present but no %5B the pick is Upper; with both it is None,
// and tags are rewritten one at a time. The pick is kept, since after a rewrite the text itself
// holds escapes of that case.
bool Composer::bulkTagCaseFree() {
  if (tagCase_ == TagCase::Unpicked) {
    auto holds = [&](bool upper) {
      for (auto at = text_.find('%'); at != std::string_view::npos; at = text_.find('%', at + 1)) {
        if (detail::isTagEscape(text_, at, upper)) return true;
      }
      return false;
    };
    tagCase_ = !holds(false) ? TagCase::Lower : !holds(true) ? TagCase::Upper : TagCase::None;
  }
  return tagCase_ != TagCase::None;
}

bool Composer::guessIn(std::size_t from, std::size_t to) const {
  if (quoteGuess_ && text_.substr(from, to - from).find(quoteMark()) != std::string_view::npos) return true;
  return tagGuessIn(from, to);
}

bool Composer::tagGuessIn(std::size_t from, std::size_t to) const {
  if (!tagGuess_) return false;
  const std::string_view span = text_.substr(from, to - from);
  for (auto at = span.find('%'); at != std::string_view::npos; at = span.find('%', at + 1)) {
    if (detail::isTagEscape(text_, from + at, tagCase_ == TagCase::Upper)) return true;
  }
  return false;
}

// Guesses before checkedTo_ are confirmed. It moves only past tags and double-quoted scalars,
// where the rewrites belong; other events leave it behind, so a guess in their text or in a
// comment is found at the next tag or double-quoted scalar, or by guessesHold.
void Composer::checkGuesses(const yaml_event_t& ev, bool tagged) {
  std::size_t at = byteAt(ev.start_mark.index);
  // The event's end: a wrong guess the checks below find lies before it.
  auto wrongBefore = [&] { return std::max(checkedTo_, std::min(byteAt(ev.end_mark.index), text_.size())); };
  if (at < checkedTo_) keepCheckedGuessesAndRetry(at, wrongBefore());
  if (tagged) {
    at = tagStart(ev.start_mark);
    if (guessIn(checkedTo_, at)) keepCheckedGuessesAndRetry(checkedTo_, wrongBefore());
    checkedTo_ = detail::goTagEnd(text_, at);
  }
  if (ev.type != YAML_SCALAR_EVENT || ev.data.scalar.style != YAML_DOUBLE_QUOTED_SCALAR_STYLE) return;
  const std::size_t end = std::min(byteAt(ev.end_mark.index), text_.size());
  if (end < checkedTo_) keepCheckedGuessesAndRetry(end, checkedTo_);
  const std::string_view raw = text_.substr(checkedTo_, end - checkedTo_);
  const std::string_view decoded(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
  // The gap since checkedTo_ is part of raw: a mark in a comment there counts one in raw and none
  // in decoded, and the mismatch exposes it.
  if (tagGuessIn(checkedTo_, end) || (quoteGuess_ && count(raw, quoteMark()) != count(decoded, quoteDecoded_))) {
    keepCheckedGuessesAndRetry(checkedTo_, end);
  }
  checkedTo_ = end;
}

// The text looked for must not be empty, or the search would never move on.
std::size_t Composer::count(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string_view::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

void Composer::keepCheckedGuesses(std::size_t from, std::size_t wrongBefore) {
  guessFromLine_ = std::max(guessFromLine_ + 1, lineOfByte(wrongBefore) + 1);
  from = std::min(from, text_.size());
  std::string out(text_.substr(0, from));
  out.reserve(text_.size());
  for (std::size_t i = from; i < text_.size(); ++i) {
    const char c = text_[i];
    if (quoteGuess_ && c == '\\' && i + 1 < text_.size() && text_[i + 1] == quoteLetter_) {
      out += "\\'";
      ++i;
    } else if (tagGuess_ && c == '%' && detail::isTagEscape(text_, i, tagCase_ == TagCase::Upper)) {
      // The 2 marks a comma, and the last letter in either case tells the brackets apart: %2C
      // gives a comma, %5B gives [ and %5D gives ].
      out += text_[i + 1] == '2' ? ',' : (text_[i + 2] | 0x20) == 'b' ? '[' : ']';
      i += 2;
    } else {
      out += c;
    }
  }
  owned_ = std::move(out);
  text_ = owned_;
  quoteGuess_ = tagGuess_ = false;
}

void Composer::keepCheckedGuessesAndRetry(std::size_t from, std::size_t wrongBefore) {
  keepCheckedGuesses(from, wrongBefore);
  throw Retry{};
}

std::size_t Composer::lineOfByte(std::size_t at) const {
  const std::string_view before = text_.substr(0, std::min(at, text_.size()));
  return static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

// Does not return: either the text was rewritten and Retry has it read again, or failf throws the
// error.
void Composer::failParse() {
  const std::string_view problem = parser_.problem != nullptr ? parser_.problem : "";
  const std::string_view context = parser_.context != nullptr ? parser_.context : "";
  if (problem == "found unexpected ':'") {
    const std::size_t at = byteAt(parser_.problem_mark.index);
    if (at < text_.size() && text_[at] == ':') {
      if (colonStandIn_.empty()) colonStandIn_ = standIn();
      if (!colonStandIn_.empty()) {
        if (standIns_.empty() || standIns_.back().first != colonStandIn_) standIns_.push_back({colonStandIn_, ":"});
        own();
        detail::hideFlowColons(owned_, at, colonStandIn_);
        text_ = owned_;
        throw Retry{};
      }
    }
  } else if (problem == "found unknown escape character") {
    const std::size_t at = byteAt(parser_.problem_mark.index);
    if (at + 1 < text_.size() && text_[at] == '\\' && text_[at + 1] == '\'') {
      // Picked once and kept over retries, so that marks from earlier reads are still recognised.
      if (quoteLetter_ == 0) {
        std::string decoded;
        if (auto letter = detail::spareEscapeLetter(text_, decoded)) {
          quoteLetter_ = *letter;
          quoteMark_[1] = quoteLetter_;
          quoteDecoded_ = decoded;
          standIns_.push_back({decoded, "'"});
        }
      }
      if (quoteLetter_ != 0) {
        own();
        if (lineOfByte(at) < guessFromLine_) {
          detail::replaceQuoteEscapes(owned_, at, quoteLetter_);
        } else {
          // Every later escape the lexical pass finds goes too: one read
          // per scalar would make the time quadratic.
          quoteGuess_ = true;
          for (const std::size_t b : detail::guessTokens(text_, at, parser_.flow_level, true).quoteEscapes) {
            // One byte replaces one byte, so the remaining offsets stay right.
            owned_[b + 1] = quoteLetter_;
          }
        }
        text_ = owned_;
        throw Retry{};
      }
    }
  } else if (context == "while scanning a tag" && problem == "did not find expected whitespace or line break") {
    retagAt(byteAt(parser_.context_mark.index), parser_.flow_level);
  }
  failf(errorText(parser_));
}

}  // namespace yaml::detail

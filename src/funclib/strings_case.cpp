#include "funclib/strings_case.h"

#include <vector>

#include "core/utf8.h"
#include "gofmt/quote.h"
#include "funclib/strings_unicode.h"

namespace funclib {

namespace {

bool isConnector(char32_t r) { return r == '-' || r == '_' || isSpaceRune(r); }

enum class Tok { Connector, Punct, Upper, Lower, Number };

struct Token {
  Tok kind;
  std::vector<char32_t> runes;
};

std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  forEachRune(s, [&](char32_t r, std::size_t, std::size_t) { out.push_back(r); });
  return out;
}

// Splits into connectors (one token each), punctuation runs, digit runs and
// words: a word is a capitalised or lower-case run, or an upper-case run
// whose last letter starts the next word when a lower-case letter follows
// ("HTTPServer" is HTTP, Server).
std::vector<Token> tokenize(const std::vector<char32_t>& rs) {
  std::vector<Token> toks;
  std::size_t i = 0;
  while (i < rs.size()) {
    const char32_t r = rs[i];
    if (isConnector(r)) {
      toks.push_back({Tok::Connector, {r}});
      ++i;
    } else if (isNumberRune(r)) {
      Token t{Tok::Number, {}};
      while (i < rs.size() && isNumberRune(rs[i])) t.runes.push_back(rs[i++]);
      toks.push_back(std::move(t));
    } else if (isUpperRune(r) || isTitleRune(r)) {
      std::size_t j = i;
      while (j < rs.size() && (isUpperRune(rs[j]) || isTitleRune(rs[j]))) ++j;
      const bool lowerFollows = j < rs.size() && isLowerRune(rs[j]);
      if (j - i > 1 && lowerFollows) {
        toks.push_back({Tok::Upper, {rs.begin() + static_cast<long>(i), rs.begin() + static_cast<long>(j - 1)}});
        i = j - 1;
      }
      Token t{Tok::Upper, {rs[i++]}};
      if (lowerFollows) {
        while (i < rs.size() && isLowerRune(rs[i])) t.runes.push_back(rs[i++]);
      } else {
        while (i < rs.size() && (isUpperRune(rs[i]) || isTitleRune(rs[i]))) t.runes.push_back(rs[i++]);
      }
      toks.push_back(std::move(t));
    } else if (isLetterRune(r)) {
      Token t{Tok::Lower, {}};
      while (i < rs.size() && isLetterRune(rs[i]) && !isUpperRune(rs[i]) && !isTitleRune(rs[i]))
        t.runes.push_back(rs[i++]);
      toks.push_back(std::move(t));
    } else {
      Token t{Tok::Punct, {}};
      while (i < rs.size() && !isConnector(rs[i]) && !isLetterRune(rs[i]) && !isNumberRune(rs[i]))
        t.runes.push_back(rs[i++]);
      toks.push_back(std::move(t));
    }
  }
  return toks;
}

bool isWord(Tok k) { return k == Tok::Upper || k == Tok::Lower; }

}  // namespace

std::string toDelimitedLower(std::string_view s, char connector) {
  const std::vector<Token> toks = tokenize(decode(s));
  std::string out;
  // After a number, lower-case words and numbers run on without connectors
  // until an upper-case word, a connector or punctuation.
  bool numberRun = false;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.kind == Tok::Connector) {
      out += connector;
      numberRun = false;
      continue;
    }
    if (i > 0) {
      const Tok prev = toks[i - 1].kind;
      const Tok next = i + 1 < toks.size() ? toks[i + 1].kind : Tok::Connector;
      bool sep = false;
      if (isWord(prev) && isWord(t.kind)) sep = true;
      // A number after a word joins that word, unless a lower-case word
      // follows, which the number then leads ("a1b" is a, 1b).
      if (isWord(prev) && t.kind == Tok::Number) sep = !numberRun && next == Tok::Lower;
      if (prev == Tok::Number && t.kind == Tok::Upper) sep = true;
      if (sep) out += connector;
    }
    if (t.kind == Tok::Number) numberRun = true;
    else if (t.kind != Tok::Lower) numberRun = false;
    for (char32_t r : t.runes) plinthor::appendRune(out, toLowerRune(r));
  }
  return out;
}

std::string toCamel(std::string_view s) {
  const std::vector<char32_t> rs = decode(s);
  std::string out;
  std::size_t i = 0;
  // Leading connectors stay; the first other rune is upper-cased.
  while (i < rs.size() && isConnector(rs[i])) plinthor::appendRune(out, rs[i++]);
  if (i == rs.size()) {
    // Only connectors: the last one is written twice (a quirk of the case
    // conversion library these functions follow, kept for identical output).
    if (!rs.empty()) plinthor::appendRune(out, rs.back());
    return out;
  }
  plinthor::appendRune(out, toUpperRune(rs[i++]));
  for (; i < rs.size(); ++i) {
    const char32_t r = rs[i];
    if (!isConnector(r)) {
      plinthor::appendRune(out, toLowerRune(r));
      continue;
    }
    // A run of connectors: all but the last are kept; the last one is
    // dropped when a rune follows, which is then upper-cased.
    std::size_t j = i;
    while (j < rs.size() && isConnector(rs[j])) ++j;
    for (std::size_t k = i; k + 1 < j; ++k) plinthor::appendRune(out, rs[k]);
    if (j == rs.size()) {
      plinthor::appendRune(out, rs[j - 1]);
    } else {
      plinthor::appendRune(out, toUpperRune(rs[j]));
    }
    i = j;
  }
  return out;
}

}  // namespace funclib

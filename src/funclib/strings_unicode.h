// Unicode classes and simple case mappings with Go's unicode package
// semantics, for the text functions that work rune by rune.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace funclib {

bool isSpaceRune(char32_t r);   // unicode.IsSpace
bool isUpperRune(char32_t r);   // Lu
bool isLowerRune(char32_t r);   // Ll
bool isTitleRune(char32_t r);   // Lt
bool isLetterRune(char32_t r);  // L*
bool isDigitRune(char32_t r);   // Nd
bool isNumberRune(char32_t r);  // N*
bool isMarkRune(char32_t r);    // M*
char32_t toUpperRune(char32_t r);
char32_t toLowerRune(char32_t r);
char32_t toTitleRune(char32_t r);

// strings.Map: applies f to each rune; invalid bytes become U+FFFD.
std::string mapRunes(std::string_view s, const std::function<char32_t(char32_t)>& f);

// Calls f(rune, byteOffset, width) for each rune of s.
void forEachRune(std::string_view s, const std::function<void(char32_t, std::size_t, std::size_t)>& f);

}  // namespace funclib

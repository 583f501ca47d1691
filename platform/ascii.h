#pragma once
// ASCII-only case folding and trimming, for names, keys and protocol text
// (never for what the player reads: other letters pass through unchanged).
#include <string>
#include <string_view>

namespace ascii {

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Blanks of a line of settings text.
inline constexpr std::string_view kLineBlanks = " \t\r\n";
// Spaces and tabs only, as between a header's name, its colon and its value.
inline constexpr std::string_view kSpaceAndTab = " \t";
// Every control character and the space.
inline constexpr std::string_view kControlAndSpace{
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f ",
    33};

// `s` without the characters of `blanks` at either end.
inline std::string_view Trim(std::string_view s, std::string_view blanks = kLineBlanks) {
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace ascii

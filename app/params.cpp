/*
 * Implements the parameter-text helpers. SplitItems cuts a text into items, and GetParamValue and
 * GetAppUrlItem look values up in those items. The encoding side percent-encodes query values and
 * decodes escapes back to bytes, keeping only well-formed UTF-8 through Utf8SequenceLength.
 */
#include "app/params.h"

#include <cstdint>

#include "platform/ascii.h"

namespace app {

namespace {

bool IsSeparator(char c) { return c == '|' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence starting at s[i], 0 when none does.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t len;
  // Each lead byte sets the range its second byte must fall in; later bytes must always be 0x80 to
  // 0xBF. E0 80 80, an overlong form, fails because E0 needs a second byte of at least 0xA0.
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
    if (b0 == 0xED) hi = 0x9F;       // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;       // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not well-formed.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

}  // namespace

std::vector<std::string> SplitItems(std::string_view text) {
  std::vector<std::string> items;
  std::string current;
  char quote = 0;
  for (char c : text) {
    // Inside a quote every character, separators included, is kept, and the closing quote ends it;
    // an unclosed quote runs to the end of the text.
    if (quote != 0) {
      current += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (IsSeparator(c)) {
      if (!current.empty()) items.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (c == ' ' && current.empty()) continue;
    // Quote characters stay in the item, so b="x|y" comes out as one item, quotes and all.
    if (c == '"' || c == '\'') quote = c;
    current += c;
  }
  if (!current.empty()) items.push_back(std::move(current));
  return items;
}

std::string GetParamValue(std::string_view text, std::string_view key, bool caseSensitive) {
  const std::string wanted = caseSensitive ? std::string(key) : ascii::Lower(key);
  for (const std::string& item : SplitItems(text)) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) continue;  // no pair, or an empty key
    const std::string_view itemKey = std::string_view(item).substr(0, eq);
    const bool match = caseSensitive ? itemKey == wanted : ascii::Lower(itemKey) == wanted;
    // The value is everything after the first '=', quotes included, so a=b=c gives b=c.
    if (match) return item.substr(eq + 1);
  }
  return {};
}

std::string GetAppUrlItem(std::string_view address, int n, bool strip) {
  if (address.size() < 6 || ascii::Lower(address.substr(0, 6)) != "app://" || n < 1) return {};
  const std::vector<std::string> items = SplitItems(address.substr(6));
  if (static_cast<size_t>(n) > items.size()) return {};
  std::string item = items[static_cast<size_t>(n) - 1];
  if (strip) {
    const size_t colon = item.find(':');
    if (colon != std::string::npos) item.erase(0, colon + 1);
  }
  return item;
}

std::string AddUrlParam(std::string_view url, std::string_view param) {
  if (ascii::Lower(url).find(ascii::Lower(param)) != std::string::npos) return std::string(url);
  std::string out(url);
  out += url.find('?') == std::string_view::npos ? '?' : '&';
  out += param;
  return out;
}

std::string CleanSourceId(std::string_view text) {
  // Both folder separators count: the file may come from either kind of system.
  const size_t sep = text.find_last_of("\\/:");
  if (sep != std::string_view::npos) text.remove_prefix(sep + 1);
  // Example: C:\games\weiduan-abc(2).exe keeps weiduan-abc(2).exe after the last separator, then
  // becomes weiduan-abc once cut at '('.
  for (char cut : {'(', ')', '.'}) {
    const size_t at = text.find(cut);
    if (at != std::string_view::npos) text = text.substr(0, at);
  }
  return std::string(text);
}

std::string EncodeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      // Upper-case hex of the byte: "a b&c" becomes a%20b%26c.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string UrlDecodeUtf8(std::string_view text) {
  // Our texts are UTF-8 already, so their bytes are taken as they are.
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c != '%') {
      bytes += c;
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      bytes += '%';
      ++i;
    } else {
      // A '%' with fewer than two characters after it is malformed too, as in a trailing "%4"; the
      // offset in the message is that of the '%'.
      const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        throw UrlDecodeError("malformed percent escape at offset " + std::to_string(i));
      }
      bytes += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  // Escapes can produce any byte, so invalid UTF-8 from them is removed here; "%FF" alone decodes
  // to an empty string.
  return DropInvalidUtf8(bytes);
}

std::string DropInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t len = Utf8SequenceLength(bytes, i);
    // Only the one byte is skipped and the scan resumes at the next, so each stray continuation
    // byte of a broken sequence is dropped in turn.
    if (len == 0) {
      ++i;
      continue;
    }
    out.append(bytes.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace app

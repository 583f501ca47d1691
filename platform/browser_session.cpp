// A session's cookies as one value of the parameter format: a line per
// cookie, its fields split by tabs, the whole text in URL-safe base64 (no
// padding), so that no "|" or line break of a cookie ends the value early.
// The first line says which layout follows.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser.h"

namespace platform {

namespace {

constexpr std::string_view kLayout = "cookies 1";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string ToBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 0x3F]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3F]);
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // A length no encoder gives (one character past a whole byte).
  if (bits >= 6) return std::nullopt;
  return out;
}

// A field that would break the layout (a site cannot set such a cookie).
bool Writable(std::string_view field) {
  for (char c : field)
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == by) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::optional<BrowserCookie> ReadCookie(std::string_view line) {
  const std::vector<std::string_view> f = Split(line, '\t');
  if (f.size() != 7 || f[2].empty() || f[0].empty()) return std::nullopt;
  BrowserCookie c;
  c.domain = f[0];
  c.path = f[1];
  c.name = f[2];
  c.value = f[3];
  const auto [end, error] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), c.expires);
  if (error != std::errc() || end != f[4].data() + f[4].size() || c.expires < -1) return std::nullopt;
  for (char flag : f[5]) {
    if (flag == 's') c.secure = true;
    else if (flag == 'h') c.httpOnly = true;
    else return std::nullopt;
  }
  if (f[6] != "" && f[6] != "Lax" && f[6] != "Strict" && f[6] != "None") return std::nullopt;
  c.sameSite = std::string(f[6]);
  return c;
}

}  // namespace

std::string BrowserSession::Encode() const {
  std::string text(kLayout);
  for (const BrowserCookie& c : cookies) {
    if (!Writable(c.domain) || !Writable(c.path) || !Writable(c.name) || !Writable(c.value) || !Writable(c.sameSite))
      continue;
    text += '\n';
    text += c.domain + '\t' + c.path + '\t' + c.name + '\t' + c.value + '\t' + std::to_string(c.expires) + '\t';
    if (c.secure) text += 's';
    if (c.httpOnly) text += 'h';
    text += '\t' + c.sameSite;
  }
  return ToBase64(text);
}

std::optional<BrowserSession> BrowserSession::Decode(std::string_view text) {
  const std::optional<std::string> plain = FromBase64(text);
  if (!plain) return std::nullopt;
  const std::vector<std::string_view> lines = Split(*plain, '\n');
  if (lines.front() != kLayout) return std::nullopt;
  BrowserSession session;
  for (size_t i = 1; i < lines.size(); ++i)
    if (std::optional<BrowserCookie> c = ReadCookie(lines[i])) session.cookies.push_back(std::move(*c));
  return session;
}

}  // namespace platform

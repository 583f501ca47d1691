/*
 * Checks site addresses given in the environment. ValidSiteAddress lowers the whole text and takes
 * the scheme. It then splits host from port, checking a bracketed IPv6 host by its characters and
 * any other host with ValidHostName, and rebuilds the address in normal form. SiteAddressSetting
 * falls back to the built-in address for an unset, empty or invalid value, and for an invalid one
 * prints a complaint quoted through Printable.
 */
#include "app/site_address.h"

#include <charconv>

namespace app {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsIpv6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// A host name of labels (letters, digits, inner hyphens) separated by single
// dots, or an IPv4 address, which has the same shape.
bool ValidHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  // The loop runs once per label; the last label ends at the end of the host and sets start past
  // it. A trailing or doubled dot yields an empty label and fails.
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsHostNameChar(c) || c == '.') return false;
    start = dot + 1;
  }
  return true;
}

std::optional<unsigned> PortOf(std::string_view digits) {
  // More than five digits can't be a port, and this length check comes before from_chars; any sign
  // or trailing character fails the end check, while "00080" reads as 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535)
    return std::nullopt;
  return value;
}

// What a complaint may quote of a value: printable ASCII, so that a value
// cannot drive the terminal, and not all of a long one.
std::string Printable(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 200)) out += c >= 0x20 && c < 0x7f ? c : '?';
  if (value.size() > 200) out += "...";
  return out;
}

}  // namespace

std::optional<std::string> ValidSiteAddress(std::string_view text) {
  std::string lowered(text);
  // Lowering the whole text first makes the scheme match ignore case and puts the host in lower
  // case.
  for (char& c : lowered) c = LowerAscii(c);
  std::string_view rest = lowered;
  std::string scheme;
  for (std::string_view s : {"http://", "https://"}) {
    if (rest.substr(0, s.size()) == s) {
      scheme = s;
      rest.remove_prefix(s.size());
      break;
    }
  }
  if (scheme.empty()) return std::nullopt;

  std::string_view host = rest;
  std::optional<unsigned> port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    for (char c : rest.substr(1, close - 1))
      if (!IsIpv6Char(c)) return std::nullopt;
    host = rest.substr(0, close + 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = PortOf(after.substr(1));
      if (!port) return std::nullopt;
    }
  } else {
    // The first colon starts the port, so "h:80:90" fails because "80:90" is not all digits. A
    // path, user or trailing slash stays in the host and fails ValidHostName on its '/' or '@'.
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = PortOf(rest.substr(colon + 1));
      if (!port) return std::nullopt;
    }
    if (!ValidHostName(host)) return std::nullopt;
  }
  return scheme + std::string(host) + (port ? ":" + std::to_string(*port) : "");
}

std::string SiteAddressSetting(const char* variable, const char* value, const std::string& builtIn,
                               std::FILE* complaints) {
  // Set but empty counts as unset, as for most variables.
  if (value == nullptr || *value == '\0') return builtIn;
  if (auto address = ValidSiteAddress(value)) return *address;
  if (complaints) {
    std::fprintf(complaints,
                 "corvane: %s=\"%s\" is not an address of the form http(s)://host[:port]; "
                 "using %s\n",
                 variable, Printable(value).c_str(), builtIn.c_str());
  }
  return builtIn;
}

}  // namespace app

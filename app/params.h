#pragma once
// The |Key=Value| parameter format shared by the command line, the login
// page's app:// addresses, the hand-off message and the version reply, and the
// small text and URL helpers built on it. Texts are UTF-8 throughout.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Splits a parameter text into its items: `|`, CR and LF separate; a quote
// (' or ") runs to the next quote of the same kind and nothing inside it
// separates; spaces at the start of an item are skipped, empty items dropped.
std::vector<std::string> SplitItems(std::string_view text);

// The value of the first Key=Value item whose key equals `key` (ASCII letters
// compared without case unless caseSensitive); empty when none matches.
std::string GetParamValue(std::string_view text, std::string_view key, bool caseSensitive = false);

// Item n (1-based) of an app:// address; with strip, without everything up to
// and including its first ':'. Empty for another scheme or a missing item.
std::string GetAppUrlItem(std::string_view address, int n, bool strip);

// Appends "?param" or "&param" unless the URL already holds `param`
// (compared without case).
std::string AddUrlParam(std::string_view url, std::string_view param);

// The source identifier of Config.ini: the file name part of a path (after
// the last '\', '/' or ':'), cut before the first '(', ')' and '.'.
std::string CleanSourceId(std::string_view text);

// Percent-encodes (as UTF-8 bytes, "%XX") every byte of a query value but
// letters, digits and "-._~", so that '&', '#', '?', '%', '+', spaces and the
// like stay part of the value; an ordinary identifier comes out unchanged.
std::string EncodeQueryValue(std::string_view value);

// Raised by UrlDecodeUtf8 for a '%' that is not followed by two hex digits.
class UrlDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes '+' as a space, "%%" as '%' and "%XY" as the byte XY, then reads the
// bytes as UTF-8 (invalid sequences are dropped). Throws UrlDecodeError on a
// malformed escape.
std::string UrlDecodeUtf8(std::string_view text);

// Drops the byte sequences that are not well-formed UTF-8.
std::string DropInvalidUtf8(std::string_view bytes);

}  // namespace app

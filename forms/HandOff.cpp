/*
 * Turns hand-off items into message bytes and back. The sender joins the items as "name=value|..."
 * text, converts it to UTF-16 with a terminating zero, and sends it in a timed copy-data message
 * tagged with the target's handle plus one. The receiver checks that tag against its own handle,
 * reads up to the first zero and converts back to UTF-8 before looking the items up by name.
 * Malformed text in either direction becomes U+FFFD rather than failing.
 */
#include "forms/HandOff.h"

#include <cstring>
#include <string_view>

#include "app/params.h"
#include "platform/instances.h"
#include "platform/message_loop.h"

namespace {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16Of(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the count of continuation bytes, or -1 for a stray continuation or a
    // 0xF8+ byte; e.g. 0xE4 gives 2 and starts cp at 0x04.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The last continuation byte must lie inside the string. On failure only one byte is skipped,
    // so the next byte is tried as a new lead.
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and encoded
    // surrogates; kMin is indexed only when ok, so extra is 0..3.
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // Above the BMP a surrogate pair is written: U+1F600 leaves 0xF600, giving 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // Only a high half followed by a low half combines; either half alone falls to the next
    // branch.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> HandOffPayload(const HandOffItems& items) {
  std::string plain = "LockCaption=" + items.LockCaption + "|DestUrl=" + items.DestUrl;
  // Past this the message would not cross.
  constexpr size_t kMaxSessionText = 256 * 1024;
  if (items.Session) {
    const std::string cookies = items.Session->Encode();
    // An oversized session is dropped, but the caption and address still go.
    if (cookies.size() <= kMaxSessionText) plain += std::string("|") + kHandOffSessionKey + "=" + cookies;
  }
  std::u16string text = Utf16Of(plain);
  // The zero is part of the copied bytes, so the receiver can stop at it.
  text.push_back(u'\0');
  std::vector<uint8_t> bytes(text.size() * sizeof(char16_t));
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

HandOffItems ParseHandOff(const platform::CopyDataStruct& data) {
  std::u16string wide;
  if (data.lpData) {
    // An odd trailing byte is ignored; memcpy reads each unit without assuming alignment.
    const size_t units = data.cbData / 2;
    const auto* bytes = static_cast<const unsigned char*>(data.lpData);
    for (size_t i = 0; i < units; ++i) {
      char16_t c;
      std::memcpy(&c, bytes + 2 * i, sizeof c);
      if (c == 0) break;
      wide.push_back(c);
    }
  }
  const std::string text = Utf8Of(wide);
  return HandOffItems{app::GetParamValue(text, "LockCaption"), app::GetParamValue(text, "DestUrl"),
                       platform::BrowserSession::Decode(app::GetParamValue(text, kHandOffSessionKey))};
}

// A handle of 0x1234 gives the tag 0x1235; IsHandOffFor recomputes it from its own handle, so a
// message tagged for another window does not match.
uint64_t HandOffTag(platform::Hwnd target) { return static_cast<uint64_t>(static_cast<int64_t>(target) + 1); }

bool IsHandOffFor(platform::Hwnd self, platform::WParam w, const platform::CopyDataStruct* data) {
  return w == kHandOffMessage && data && data->dwData == HandOffTag(self);
}

bool SendHandOff(platform::Hwnd target, const HandOffItems& items) {
  // A zero or negative handle is refused without sending anything.
  if (target <= 0) return false;
  const std::vector<uint8_t> data = HandOffPayload(items);
  // A window that is gone, or one that does not answer in time, answers 0.
  return platform::SendCopyDataTimeout(target, kHandOffMessage, HandOffTag(target), data.data(),
                                       static_cast<uint32_t>(data.size()), kHandOffTimeoutMs) == 1;
}

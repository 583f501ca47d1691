/*
 * Turns instance requests and replies into framed byte vectors and back. Each encoder builds a
 * body with Writer, and Frame puts the 12-byte header in front of it. On receipt, ParseHeader
 * checks that header and caps the body length by kind before any body is read. ParseFind,
 * ParseMessage or ParseReply then read the body with a bounds-checked Reader and refuse leftover
 * bytes. EncodeMessage and ParseMessage apply the same MessageAllowed rules, so a message that
 * encodes also passes on the other side.
 */
#include "platform/core/ipc_wire.h"

#include "platform/messages.h"

namespace platform::detail::ipc {
namespace {

// 28 bytes. Every Send or Post body starts with them, and a Post body is exactly this long.
constexpr size_t kMessageFixed = 4 + 4 + 8 + 8 + 4;  // hwnd, msg, wParam, lParam, flags
constexpr size_t kCopyHeader = 8 + 4;                // tag, size
// The only flags bit defined; ParseMessage refuses a body with any other bit set.
constexpr uint32_t kFlagCopyData = 1;

// Appends little-endian integers to a frame.
class Writer {
 public:
  void U16(uint16_t v) { Bytes(v, 2); }
  void U32(uint32_t v) { Bytes(v, 4); }
  void U64(uint64_t v) { Bytes(v, 8); }
  void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  // Writes the low n bytes of v, lowest first: U16(0x1234) appends 0x34, then 0x12.
  void Bytes(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> out_;
};

// Reads little-endian integers and never past the end: every read reports
// whether the bytes were there.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool U16(uint16_t& v) { return Bytes(v, 2); }
  bool U32(uint32_t& v) { return Bytes(v, 4); }
  bool U64(uint64_t& v) { return Bytes(v, 8); }
  bool Take(size_t n, std::span<const uint8_t>& out) {
    if (n > Remaining()) return false;
    out = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  size_t Remaining() const { return bytes_.size() - pos_; }

 private:
  template <typename T>
  bool Bytes(T& v, size_t n) {
    if (n > Remaining()) return false;
    uint64_t r = 0;
    for (size_t i = 0; i < n; ++i) r |= uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += n;
    v = static_cast<T>(r);
    return true;
  }
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// The wire value is cast before the switch, so anything but the six listed kinds falls through and
// is refused.
bool KnownKind(uint16_t k) {
  switch (static_cast<Kind>(k)) {
    case Kind::Find:
    case Kind::Send:
    case Kind::Post:
    case Kind::FindReply:
    case Kind::SendReply:
    case Kind::PostReply:
      return true;
  }
  return false;
}

bool ReadName(Reader& r, std::string& out) {
  uint32_t len = 0;
  std::span<const uint8_t> bytes;
  // The cap is checked before Take, so a declared length over kMaxName is refused without looking
  // for that many bytes.
  if (!r.U32(len) || len > kMaxName || !r.Take(len, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// What another process may ask of our windows: only messages whose
// parameters are plain values here. Many others (window positions, tooltip
// and toolkit messages) carry an address in lParam, which from another
// process would be a stray number; those, and anything not listed, stay out.
constexpr uint32_t kDeskIconMessage = 2051;

// Decides by message number alone: wm::CopyData passes only for Send, the other two for Send or
// Post, and everything else is refused.
bool AllowedAcrossProcesses(Kind kind, uint32_t msg) {
  switch (msg) {
    case wm::CopyData:          // the hand-off; its payload travels with it
      return kind == Kind::Send;
    case wm::Close:             // another instance ends this one
    case kDeskIconMessage:      // the desk-icon start modes' notification
      return true;
    default:
      return false;
  }
}

// The rules both sides apply to a message and its copy data.
bool MessageAllowed(Kind kind, const MessageRequest& m) {
  if (kind != Kind::Send && kind != Kind::Post) return false;
  if (!AllowedAcrossProcesses(kind, m.msg)) return false;
  // A CopyData message must carry a payload of at most kMaxCopyData bytes, and any other message
  // must carry none.
  if (m.msg == wm::CopyData) return m.copyData && m.copyData->second.size() <= kMaxCopyData;
  return !m.copyData;
}

// The length field is the body's size, so a 28-byte Post body yields a 40-byte frame.
std::vector<uint8_t> Frame(Kind kind, std::vector<uint8_t> body) {
  Writer w;
  w.U32(kMagic);
  w.U16(kVersion);
  w.U16(static_cast<uint16_t>(kind));
  w.U32(static_cast<uint32_t>(body.size()));
  w.Raw(body.data(), body.size());
  return std::move(w.Out());
}

}  // namespace

// Find allows two names at their cap, 2 * (4 + 4096) = 8200. Send allows 28 fixed bytes, 12 of
// copy header and 1 MiB of payload, 1048616 in all.
size_t MaxBodyLength(Kind kind) {
  switch (kind) {
    case Kind::Find: return 2 * (4 + kMaxName);
    case Kind::Send: return kMessageFixed + kCopyHeader + kMaxCopyData;
    case Kind::Post: return kMessageFixed;
    case Kind::FindReply: return 4;
    case Kind::SendReply: return 8;
    case Kind::PostReply: return 4;
  }
  return 0;
}

bool IsRequest(Kind kind) { return kind == Kind::Find || kind == Kind::Send || kind == Kind::Post; }

// Any kind but Find or Send, reply kinds included, maps to PostReply.
Kind ReplyKindOf(Kind request) {
  switch (request) {
    case Kind::Find: return Kind::FindReply;
    case Kind::Send: return Kind::SendReply;
    default: return Kind::PostReply;
  }
}

std::optional<Header> ParseHeader(std::span<const uint8_t> bytes) {
  // With exactly 12 bytes the four reads below cannot run short, so their results go unchecked.
  if (bytes.size() != kHeaderSize) return std::nullopt;
  Reader r(bytes);
  uint32_t magic = 0, length = 0;
  uint16_t version = 0, kind = 0;
  r.U32(magic);
  r.U16(version);
  r.U16(kind);
  r.U32(length);
  if (magic != kMagic || version != kVersion || !KnownKind(kind)) return std::nullopt;
  Header h{static_cast<Kind>(kind), length};
  if (length > MaxBodyLength(h.kind)) return std::nullopt;
  return h;
}

std::optional<FindRequest> ParseFind(std::span<const uint8_t> body) {
  Reader r(body);
  FindRequest f;
  if (!ReadName(r, f.className) || !ReadName(r, f.title) || r.Remaining() != 0) return std::nullopt;
  return f;
}

std::optional<MessageRequest> ParseMessage(Kind kind, std::span<const uint8_t> body) {
  Reader r(body);
  MessageRequest m;
  uint32_t hwnd = 0, flags = 0;
  if (!r.U32(hwnd) || !r.U32(m.msg) || !r.U64(m.wParam)) return std::nullopt;
  uint64_t lParam = 0;
  if (!r.U64(lParam) || !r.U32(flags)) return std::nullopt;
  m.hwnd = static_cast<Hwnd>(hwnd);
  m.lParam = static_cast<LParam>(lParam);
  if ((flags & ~kFlagCopyData) != 0) return std::nullopt;
  if (flags & kFlagCopyData) {
    uint64_t tag = 0;
    uint32_t size = 0;
    std::span<const uint8_t> bytes;
    if (!r.U64(tag) || !r.U32(size) || size > kMaxCopyData || !r.Take(size, bytes)) {
      return std::nullopt;
    }
    m.copyData.emplace(tag, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // Trailing bytes, a non-positive handle or a refused message all fail the parse; EncodeMessage
  // makes the same checks before encoding.
  if (r.Remaining() != 0 || m.hwnd <= 0 || !MessageAllowed(kind, m)) return std::nullopt;
  return m;
}

std::optional<int64_t> ParseReply(Kind kind, std::span<const uint8_t> body) {
  Reader r(body);
  int64_t value = 0;
  bool ok = false;
  if (kind == Kind::SendReply) {
    uint64_t v = 0;
    ok = r.U64(v);
    value = static_cast<int64_t>(v);
  } else if (kind == Kind::FindReply || kind == Kind::PostReply) {
    uint32_t v = 0;
    ok = r.U32(v);
    // A FindReply is read back as signed, so a value with the top bit set turns negative and fails
    // the check below.
    value = kind == Kind::FindReply ? int64_t{static_cast<int32_t>(v)} : int64_t{v};
    // A handle is positive or 0; post answers 0 or 1.
    ok = ok && (kind == Kind::FindReply ? value >= 0 : v <= 1);
  }
  if (!ok || r.Remaining() != 0) return std::nullopt;
  return value;
}

std::vector<uint8_t> EncodeFind(const std::string& className, const std::string& title) {
  if (className.size() > kMaxName || title.size() > kMaxName) return {};
  Writer w;
  w.U32(static_cast<uint32_t>(className.size()));
  w.Raw(className.data(), className.size());
  w.U32(static_cast<uint32_t>(title.size()));
  w.Raw(title.data(), title.size());
  return Frame(Kind::Find, std::move(w.Out()));
}

std::vector<uint8_t> EncodeMessage(Kind kind, const MessageRequest& m) {
  if (m.hwnd <= 0 || !MessageAllowed(kind, m)) return {};
  Writer w;
  w.U32(static_cast<uint32_t>(m.hwnd));
  w.U32(m.msg);
  w.U64(m.wParam);
  w.U64(static_cast<uint64_t>(m.lParam));
  // The flag is set exactly when copy data follows, which tells ParseMessage to read the tag, the
  // size and the bytes.
  w.U32(m.copyData ? kFlagCopyData : 0);
  if (m.copyData) {
    w.U64(m.copyData->first);
    w.U32(static_cast<uint32_t>(m.copyData->second.size()));
    w.Raw(m.copyData->second.data(), m.copyData->second.size());
  }
  return Frame(kind, std::move(w.Out()));
}

std::vector<uint8_t> EncodeReply(Kind kind, int64_t value) {
  Writer w;
  if (kind == Kind::SendReply) {
    w.U64(static_cast<uint64_t>(value));
  } else if (kind == Kind::FindReply || kind == Kind::PostReply) {
    // Four bytes for both kinds. The receiver takes a FindReply only as a non-negative i32, and a
    // PostReply only as 0 or 1.
    w.U32(static_cast<uint32_t>(value));
  } else {
    return {};
  }
  return Frame(kind, std::move(w.Out()));
}

}  // namespace platform::detail::ipc

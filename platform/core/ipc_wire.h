#pragma once
// The frames instances exchange over their sockets. One request per
// connection, one reply, then the connection closes.
//
//   header (12 bytes, little-endian): magic "CVIP", version u16, kind u16,
//                                      body length u32
//   Find       class (u32 length + bytes), title (u32 length + bytes)
//   Send/Post  hwnd i32, msg u32, wParam u64, lParam i64, flags u32
//              [flags bit 0: tag u64, size u32, bytes]   (wm::CopyData only)
//   FindReply  hwnd i32          SendReply  result i64     PostReply  ok u32
//
// Every length is checked against the bytes present and against a cap before
// anything is allocated; a frame that does not parse exactly is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace platform::detail::ipc {

constexpr uint32_t kMagic = 0x50495643;  // "CVIP" read as little-endian
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxCopyData = 1u << 20;  // 1 MiB
constexpr size_t kMaxName = 4096;          // class or title

enum class Kind : uint16_t {
  Find = 1,
  Send = 2,
  Post = 3,
  FindReply = 0x81,
  SendReply = 0x82,
  PostReply = 0x83,
};

using CopyData = std::pair<uint64_t, std::vector<uint8_t>>;

struct FindRequest {
  std::string className;
  std::string title;
};

struct MessageRequest {
  Hwnd hwnd = 0;
  uint32_t msg = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::optional<CopyData> copyData;
};

struct Header {
  Kind kind = Kind::Find;
  uint32_t bodyLength = 0;
};

// The largest body a frame of this kind may have.
size_t MaxBodyLength(Kind kind);

// Parses a header. nullopt when the bytes are not exactly one valid header:
// wrong size, magic or version, an unknown kind, or a body length beyond the
// kind's cap.
std::optional<Header> ParseHeader(std::span<const uint8_t> bytes);

// Body parsers: nullopt unless the body is exactly one well-formed body.
std::optional<FindRequest> ParseFind(std::span<const uint8_t> body);
// For Send and Post. Only the few messages instances exchange pass (the
// hand-off's wm::CopyData, wm::Close, the desk-icon message 2051); anything
// else is refused, since most messages carry an address in this program and a
// number from another process is not one. Copy data travels only with a sent
// wm::CopyData, which must carry it.
std::optional<MessageRequest> ParseMessage(Kind kind, std::span<const uint8_t> body);
std::optional<int64_t> ParseReply(Kind kind, std::span<const uint8_t> body);

// Encoders produce a whole frame (header and body). They return an empty
// vector when the request exceeds a cap or breaks the rules above, so what is
// sent always parses.
std::vector<uint8_t> EncodeFind(const std::string& className, const std::string& title);
std::vector<uint8_t> EncodeMessage(Kind kind, const MessageRequest& request);
std::vector<uint8_t> EncodeReply(Kind kind, int64_t value);

// The reply kind that answers a request kind.
Kind ReplyKindOf(Kind request);
bool IsRequest(Kind kind);

}  // namespace platform::detail::ipc

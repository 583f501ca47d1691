// The instance registry and its wire format: frames, the private directory,
// slots, listeners talking to clients (in this process and across fork()),
// and real corvane processes reached through the platform calls.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <random>

#include "child_process.h"
#include "headless_fixture.h"
#include "platform/core/core.h"
#include "platform/core/ipc.h"
#include "platform/core/ipc_channel.h"
#include "platform/core/ipc_registry.h"
#include "platform/core/ipc_wire.h"
#include "platform/messages.h"
#include "platform/tooltip.h"

using namespace platform;
using namespace platform::detail::ipc;

namespace {

std::vector<uint8_t> Body(const std::vector<uint8_t>& frame) {
  return {frame.begin() + kHeaderSize, frame.end()};
}

// Parses a whole frame the way a receiver does: header first, then the body
// it announces.
bool ParsesAsRequest(const std::vector<uint8_t>& frame) {
  if (frame.size() < kHeaderSize) return false;
  auto h = ParseHeader(std::span(frame).first(kHeaderSize));
  if (!h || frame.size() != kHeaderSize + h->bodyLength) return false;
  auto body = std::span(frame).subspan(kHeaderSize);
  if (h->kind == Kind::Find) return ParseFind(body).has_value();
  if (h->kind == Kind::Send || h->kind == Kind::Post) return ParseMessage(h->kind, body).has_value();
  return false;
}

void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

MessageRequest CopyRequest(Hwnd hwnd, uint64_t tag, std::vector<uint8_t> bytes) {
  return MessageRequest{hwnd, wm::CopyData, 2050, 0, CopyData{tag, std::move(bytes)}};
}

// A private scratch directory, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/cv-ipc-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

UniqueFd RawConnect(const std::string& path) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return {};
  return fd;
}

// Reads until the peer closes; what it sent.
std::vector<uint8_t> ReadToEnd(int fd) {
  std::vector<uint8_t> out;
  uint8_t buf[256];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.insert(out.end(), buf, buf + n);
  }
}

// A socket file left behind by a process that died: bound, then abandoned.
void MakeStaleSocket(const std::string& path) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
}

Hwnd HandleOf(int32_t slot, int32_t index) { return (slot << 16) | index; }

// The desk-icon notification: a plain message that instances may exchange.
constexpr uint32_t kDeskIcon = 2051;

}  // namespace

// ---------------------------------------------------------------- decisions

TEST(IpcPeer, OnlyTheSameUserMayTalkToUs) {
  struct Case {
    uid_t peer, own;
    bool allowed;
  } cases[] = {{1000, 1000, true}, {0, 0, true}, {0, 1000, false}, {1000, 0, false},
               {65534, 1000, false}, {1001, 1000, false}};
  for (auto& c : cases) EXPECT_EQ(PeerAllowed(c.peer, c.own), c.allowed) << c.peer << " " << c.own;
}

// ---------------------------------------------------------------- wire format

TEST(IpcWire, RequestsAndRepliesRoundTrip) {
  auto find = EncodeFind("TFFrmMain", "Corvane微端");
  ASSERT_TRUE(ParsesAsRequest(find));
  auto f = ParseFind(Body(find));
  EXPECT_EQ(f->className, "TFFrmMain");
  EXPECT_EQ(f->title, "Corvane微端");

  auto empty = ParseFind(Body(EncodeFind("", "")));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->className, "");

  std::vector<uint8_t> text = {'L', 0, 'o', 0, 0, 0};
  auto send = EncodeMessage(Kind::Send, CopyRequest(0x10002, 0x10003, text));
  ASSERT_TRUE(ParsesAsRequest(send));
  auto m = ParseMessage(Kind::Send, Body(send));
  EXPECT_EQ(m->hwnd, 0x10002);
  EXPECT_EQ(m->msg, wm::CopyData);
  EXPECT_EQ(m->wParam, 2050u);
  ASSERT_TRUE(m->copyData);
  EXPECT_EQ(m->copyData->first, 0x10003u);
  EXPECT_EQ(m->copyData->second, text);

  MessageRequest plain{0x7FFF0001, 2051, ~0ull, -5, std::nullopt};
  for (Kind k : {Kind::Send, Kind::Post}) {
    auto frame = EncodeMessage(k, plain);
    auto p = ParseMessage(k, Body(frame));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->hwnd, plain.hwnd);
    EXPECT_EQ(p->wParam, plain.wParam);
    EXPECT_EQ(p->lParam, -5);
    EXPECT_FALSE(p->copyData);
  }

  struct Reply {
    Kind kind;
    int64_t value;
  } replies[] = {{Kind::FindReply, 0x30001}, {Kind::FindReply, 0}, {Kind::SendReply, -7},
                 {Kind::SendReply, INT64_MAX}, {Kind::PostReply, 1}, {Kind::PostReply, 0}};
  for (auto& r : replies) {
    auto frame = EncodeReply(r.kind, r.value);
    auto h = ParseHeader(std::span(frame).first(kHeaderSize));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->kind, r.kind);
    EXPECT_EQ(ParseReply(r.kind, Body(frame)), r.value);
  }
}

TEST(IpcWire, EveryTruncationIsRefused) {
  std::vector<std::vector<uint8_t>> frames = {
      EncodeFind("TFFrmDeskIcon", "Corvane微端"),
      EncodeMessage(Kind::Send, CopyRequest(0x10001, 0x10002, {1, 2, 3, 4, 5, 6})),
      EncodeMessage(Kind::Post, MessageRequest{0x10001, wm::Close, 0, 0, std::nullopt}),
  };
  for (auto& frame : frames) {
    ASSERT_TRUE(ParsesAsRequest(frame));
    for (size_t n = 0; n < frame.size(); ++n) {
      std::vector<uint8_t> cut(frame.begin(), frame.begin() + n);
      EXPECT_FALSE(ParsesAsRequest(cut)) << "prefix " << n;
    }
    // A body cut short with the header fixed up to match, and one byte too many.
    auto h = ParseHeader(std::span(frame).first(kHeaderSize));
    for (size_t n = 0; n + 1 < frame.size() - kHeaderSize; ++n) {
      std::vector<uint8_t> cut(frame.begin(), frame.begin() + kHeaderSize + n);
      PutU32(cut, 8, static_cast<uint32_t>(n));
      EXPECT_FALSE(ParsesAsRequest(cut)) << "body " << n << " of kind " << int(h->kind);
    }
    auto longer = frame;
    longer.push_back(0);
    PutU32(longer, 8, static_cast<uint32_t>(longer.size() - kHeaderSize));
    EXPECT_FALSE(ParsesAsRequest(longer));
  }
}

TEST(IpcWire, OversizedLengthsAreRefusedBeforeAnythingIsRead) {
  // Announced body lengths beyond each kind's cap fail at the header.
  for (Kind k : {Kind::Find, Kind::Send, Kind::Post, Kind::FindReply, Kind::SendReply,
                 Kind::PostReply}) {
    auto frame = k == Kind::Find ? EncodeFind("a", "b") : EncodeReply(Kind::SendReply, 0);
    frame[6] = static_cast<uint8_t>(static_cast<uint16_t>(k));
    frame[7] = static_cast<uint8_t>(static_cast<uint16_t>(k) >> 8);
    PutU32(frame, 8, static_cast<uint32_t>(MaxBodyLength(k)));
    EXPECT_TRUE(ParseHeader(std::span(frame).first(kHeaderSize))) << int(k);
    PutU32(frame, 8, static_cast<uint32_t>(MaxBodyLength(k) + 1));
    EXPECT_FALSE(ParseHeader(std::span(frame).first(kHeaderSize))) << int(k);
    PutU32(frame, 8, 0xFFFFFFFF);
    EXPECT_FALSE(ParseHeader(std::span(frame).first(kHeaderSize))) << int(k);
  }
  EXPECT_GE(MaxBodyLength(Kind::Send), kMaxCopyData);

  // Inner lengths: a name or copy-data size over its cap, or claiming more
  // than the body holds.
  auto find = EncodeFind("abc", "t");
  auto bigName = Body(find);
  PutU32(bigName, 0, kMaxName + 1);
  EXPECT_FALSE(ParseFind(bigName));
  auto longName = Body(find);
  PutU32(longName, 0, 4);  // runs into the title's length field and beyond
  EXPECT_FALSE(ParseFind(longName));

  auto send = Body(EncodeMessage(Kind::Send, CopyRequest(0x10001, 1, {9, 9})));
  const size_t sizeAt = 28 + 8;
  auto bigCopy = send;
  PutU32(bigCopy, sizeAt, kMaxCopyData + 1);
  EXPECT_FALSE(ParseMessage(Kind::Send, bigCopy));
  auto shortCopy = send;
  PutU32(shortCopy, sizeAt, 3);
  EXPECT_FALSE(ParseMessage(Kind::Send, shortCopy));

  // Encoders refuse what the parser would refuse.
  EXPECT_TRUE(EncodeFind(std::string(kMaxName, 'x'), "").size());
  EXPECT_TRUE(EncodeFind(std::string(kMaxName + 1, 'x'), "").empty());
  EXPECT_TRUE(EncodeMessage(Kind::Send, CopyRequest(0x10001, 1, std::vector<uint8_t>(kMaxCopyData))).size());
  EXPECT_TRUE(EncodeMessage(Kind::Send, CopyRequest(0x10001, 1, std::vector<uint8_t>(kMaxCopyData + 1))).empty());
}

TEST(IpcWire, MalformedFramesAreRefused) {
  auto post = EncodeMessage(Kind::Post, MessageRequest{0x10001, kDeskIcon, 1, 2, std::nullopt});
  ASSERT_TRUE(ParsesAsRequest(post));
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } headerCases[] = {{"magic", 0, 'X'}, {"version", 4, 2}, {"unknown kind", 6, 9},
                     {"kind high byte", 7, 1}};
  for (auto& c : headerCases) {
    auto bad = post;
    bad[c.at] = c.value;
    EXPECT_FALSE(ParsesAsRequest(bad)) << c.what;
  }

  // Message rules.
  struct MessageCase {
    const char* what;
    Kind kind;
    MessageRequest req;
  } messageCases[] = {
      {"no window", Kind::Send, {0, kDeskIcon, 0, 0, std::nullopt}},
      {"negative window", Kind::Send, {-5, kDeskIcon, 0, 0, std::nullopt}},
      {"copy data without payload", Kind::Send, {0x10001, wm::CopyData, 2050, 0, std::nullopt}},
      {"copy data posted", Kind::Post, CopyRequest(0x10001, 1, {1})},
      {"payload on another message", Kind::Send, {0x10001, kDeskIcon, 0, 0, CopyData{1, {1}}}},
      {"position pointer", Kind::Send, {0x10001, wm::WindowPosChanging, 0, 0x1000, std::nullopt}},
      {"position pointer posted", Kind::Post, {0x10001, wm::WindowPosChanged, 0, 0x1000, std::nullopt}},
      // The tooltip's add-tool message reads a record at lParam.
      {"tooltip pointer", Kind::Send, {0x10001, ttm::AddTool, 0, 0x10, std::nullopt}},
      {"tooltip pointer posted", Kind::Post, {0x10001, ttm::TrackActivate, 1, 0x10, std::nullopt}},
      // Only the listed messages pass, whatever their parameters.
      {"unlisted message", Kind::Send, {0x10001, wm::User, 0, 0, std::nullopt}},
      {"unlisted posted", Kind::Post, {0x10001, wm::NcHitTest, 0, 0, std::nullopt}},
  };
  for (auto& c : messageCases) {
    EXPECT_TRUE(EncodeMessage(c.kind, c.req).empty()) << c.what;
    // Hand-made frames that break the rule are refused by the parser too.
    auto valid = EncodeMessage(c.kind, MessageRequest{0x10001, kDeskIcon, 0, 0, std::nullopt});
    auto body = Body(valid);
    PutU32(body, 0, static_cast<uint32_t>(c.req.hwnd));
    PutU32(body, 4, c.req.msg);
    if (c.req.copyData) {
      PutU32(body, 24, 1);
      std::vector<uint8_t> extra(12, 0);
      PutU32(extra, 8, static_cast<uint32_t>(c.req.copyData->second.size()));
      body.insert(body.end(), extra.begin(), extra.end());
      body.insert(body.end(), c.req.copyData->second.begin(), c.req.copyData->second.end());
    }
    EXPECT_FALSE(ParseMessage(c.kind, body)) << c.what;
  }
  auto unknownFlags = Body(post);
  PutU32(unknownFlags, 24, 2);
  EXPECT_FALSE(ParseMessage(Kind::Post, unknownFlags));

  // A reply where a request belongs and vice versa; replies out of range.
  EXPECT_FALSE(ParsesAsRequest(EncodeReply(Kind::SendReply, 1)));
  EXPECT_FALSE(ParseReply(Kind::Find, Body(EncodeFind("a", "b"))));
  EXPECT_FALSE(ParseReply(Kind::FindReply, Body(EncodeReply(Kind::FindReply, -1))));
  EXPECT_FALSE(ParseReply(Kind::PostReply, Body(EncodeReply(Kind::PostReply, 2))));
  EXPECT_TRUE(EncodeReply(Kind::Find, 1).empty());
}

TEST(IpcWire, RandomAndMutatedFramesParseOnlyWhenWellFormed) {
  // Random bytes and valid frames with a few bytes changed: nothing may read
  // out of bounds (the sanitizer run watches), and whatever a receiver
  // accepts keeps the rules and is exactly what an encoder would produce.
  std::mt19937 rng(20240611);
  const std::vector<std::vector<uint8_t>> valid = {
      EncodeFind("TFFrmMain", "Corvane微端"),
      EncodeMessage(Kind::Send, CopyRequest(0x10001, 0x10002, {'L', 0, 'o', 0, 0, 0})),
      EncodeMessage(Kind::Post, MessageRequest{0x10001, wm::Close, 0, 0, std::nullopt}),
      EncodeMessage(Kind::Send, MessageRequest{0x10001, kDeskIcon, kDeskIcon, 0, std::nullopt}),
  };
  int accepted = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> frame;
    if (i % 2 == 0) {
      frame.resize(rng() % 64);
      for (auto& b : frame) b = static_cast<uint8_t>(rng());
    } else {
      frame = valid[rng() % valid.size()];
      for (int n = 1 + rng() % 3; n > 0; --n) frame[rng() % frame.size()] = static_cast<uint8_t>(rng());
    }
    if (!ParsesAsRequest(frame)) {
      ++refused;
      continue;
    }
    ++accepted;
    const auto h = ParseHeader(std::span(frame).first(kHeaderSize));
    const auto body = std::span(frame).subspan(kHeaderSize);
    if (h->kind == Kind::Find) {
      auto f = ParseFind(body);
      EXPECT_EQ(EncodeFind(f->className, f->title), frame);
    } else {
      auto m = ParseMessage(h->kind, body);
      EXPECT_GT(m->hwnd, 0);
      EXPECT_TRUE(m->msg == wm::CopyData || m->msg == wm::Close || m->msg == kDeskIcon) << m->msg;
      EXPECT_EQ(EncodeMessage(h->kind, *m), frame);
    }
  }
  // Both outcomes came up, so the checks above did run.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

// ---------------------------------------------------------------- directory and slots

TEST(IpcRegistry, PrivateDirectoryIsCreatedFixedOrRefused) {
  TempDir tmp;
  const uid_t me = getuid();

  EXPECT_TRUE(EnsurePrivateDir(tmp / "new", me));
  EXPECT_EQ(ModeOf(tmp / "new"), 0700u);
  EXPECT_TRUE(EnsurePrivateDir(tmp / "new", me));  // again: already fine

  // Ours but open to others: whatever they put there is not to be trusted,
  // so it is refused and left as it is.
  ASSERT_EQ(mkdir((tmp / "open").c_str(), 0700), 0);
  ASSERT_EQ(chmod((tmp / "open").c_str(), 0755), 0);
  EXPECT_FALSE(EnsurePrivateDir(tmp / "open", me));
  EXPECT_EQ(ModeOf(tmp / "open"), 0755u);
  // Ours and closed, but made under a narrow umask: given back what we need.
  ASSERT_EQ(mkdir((tmp / "narrow").c_str(), 0500), 0);
  EXPECT_TRUE(EnsurePrivateDir(tmp / "narrow", me));
  EXPECT_EQ(ModeOf(tmp / "narrow"), 0700u);

  // Not a directory of ours: a link to one, a file, a missing parent.
  ASSERT_EQ(symlink((tmp / "new").c_str(), (tmp / "link").c_str()), 0);
  EXPECT_FALSE(EnsurePrivateDir(tmp / "link", me));
  UniqueFd(open((tmp / "file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  EXPECT_FALSE(EnsurePrivateDir(tmp / "file", me));
  EXPECT_FALSE(EnsurePrivateDir(tmp / "missing/sub", me));
  EXPECT_FALSE(EnsurePrivateDir("", me));

  // Someone else's directory, even a private one, is refused and left as it is.
  ASSERT_EQ(mkdir((tmp / "theirs").c_str(), 0755), 0);
  if (me == 0) {
    ASSERT_EQ(chown((tmp / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(EnsurePrivateDir(tmp / "theirs", me));
    EXPECT_EQ(ModeOf(tmp / "theirs"), 0755u);
  } else {
    EXPECT_FALSE(EnsurePrivateDir(tmp / "theirs", me + 1));
  }
}

TEST(IpcRegistry, RuntimeDirFollowsXdgAndFallsBackToTmp) {
  TempDir tmp;
  const char* saved = getenv("XDG_RUNTIME_DIR");
  std::string savedValue = saved ? saved : "";

  setenv("XDG_RUNTIME_DIR", tmp.path.c_str(), 1);
  EXPECT_EQ(ChooseRuntimeDir(), tmp / "corvane");
  EXPECT_EQ(ModeOf(tmp / "corvane"), 0700u);

  const std::string fallback = "/tmp/corvane-" + std::to_string(getuid());
  for (const char* unusable : {"relative/dir", "/nonexistent-cv-runtime"}) {
    setenv("XDG_RUNTIME_DIR", unusable, 1);
    EXPECT_EQ(ChooseRuntimeDir(), fallback) << unusable;
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ChooseRuntimeDir(), fallback);
  EXPECT_EQ(ModeOf(fallback), 0700u);

  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

TEST(IpcRegistry, ASharedFolderThatIsNotOursIsPassedOver) {
  // Without XDG_RUNTIME_DIR the folder in /tmp is the meeting place; when
  // someone got there first, our own cache folder takes its place.
  const uid_t me = getuid();
  struct Case {
    const char* what;
    std::function<void(const std::string& shared, const TempDir&)> plant;
  } cases[] = {
      {"a link to elsewhere",
       [](const std::string& shared, const TempDir& t) {
         ASSERT_EQ(mkdir((t / "elsewhere").c_str(), 0777), 0);
         ASSERT_EQ(symlink((t / "elsewhere").c_str(), shared.c_str()), 0);
       }},
      {"a folder open to others",
       [](const std::string& shared, const TempDir&) {
         ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
         ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
       }},
      {"another user's folder",
       [me](const std::string& shared, const TempDir&) {
         ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
         if (me == 0) ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    if (me != 0 && std::string(c.what) == "another user's folder") continue;  // needs root
    RuntimePlaces places{"", tmp.path, tmp / "home/.cache/corvane/", me};
    const std::string shared = tmp / ("corvane-" + std::to_string(me));
    c.plant(shared, tmp);
    EXPECT_EQ(ChooseRuntimeDir(places), tmp / "home/.cache/corvane/run") << c.what;
    EXPECT_EQ(ModeOf(tmp / "home/.cache/corvane/run"), 0700u) << c.what;
    EXPECT_EQ(ClaimSlot(ChooseRuntimeDir(places), 1).slot, 1) << c.what;
    struct stat st{};
    EXPECT_EQ(lstat(shared.c_str(), &st), 0);
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(shared))) << "left untouched: " << c.what;

    // A cache folder too deep for a socket address is no place either.
    places.cacheFolder = tmp.path + "/" + std::string(100, 'd') + "/";
    EXPECT_EQ(ChooseRuntimeDir(places), "") << c.what;
  }
  // The shared folder when it is ours.
  TempDir tmp;
  EXPECT_EQ(ChooseRuntimeDir(RuntimePlaces{"", tmp.path, tmp / "cache/", me}),
            tmp / ("corvane-" + std::to_string(me)));
}

TEST(IpcRegistry, SlotsAreExclusiveAndStaleOnesReclaimed) {
  TempDir tmp;
  Registration a = ClaimSlot(tmp.path, 7);
  Registration b = ClaimSlot(tmp.path, 7);
  EXPECT_EQ(a.slot, 7);
  EXPECT_EQ(b.slot, 8);  // 7 is held, so the next one
  EXPECT_EQ(ModeOf(SocketPath(tmp.path, 7)) & 077, 0u);

  // The slot wraps around at the top.
  Registration top = ClaimSlot(tmp.path, kMaxSlot);
  Registration wrapped = ClaimSlot(tmp.path, kMaxSlot);
  EXPECT_EQ(top.slot, kMaxSlot);
  EXPECT_EQ(wrapped.slot, 1);

  // A dead process's socket: the slot is free (no lock held) and reclaimed.
  MakeStaleSocket(SocketPath(tmp.path, 20));
  Registration c = ClaimSlot(tmp.path, 20);
  EXPECT_EQ(c.slot, 20);
  EXPECT_TRUE(RawConnect(SocketPath(tmp.path, 20)));

  // Only junk-free names count as slots.
  for (const char* junk : {"0.sock", "012.sock", "32768.sock", "x.sock", "5.lock", "5.sockx"}) {
    UniqueFd(open((tmp / junk).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  }
  EXPECT_EQ(ListSlots(tmp.path), (std::vector<int32_t>{1, 7, 8, 20, kMaxSlot}));

  // A held slot is never treated as stale; a released one is gone entirely.
  EXPECT_FALSE(RemoveIfStale(tmp.path, 7));
  EXPECT_TRUE(RawConnect(SocketPath(tmp.path, 7)));
  ReleaseSlot(tmp.path, a);
  EXPECT_FALSE(std::filesystem::exists(SocketPath(tmp.path, 7)));
  EXPECT_FALSE(std::filesystem::exists(tmp / "7.lock"));
  MakeStaleSocket(SocketPath(tmp.path, 30));
  EXPECT_TRUE(RemoveIfStale(tmp.path, 30));
  EXPECT_FALSE(std::filesystem::exists(SocketPath(tmp.path, 30)));
  EXPECT_EQ(ClaimSlot(tmp.path, 7).slot, 7);  // free again
}

TEST(IpcRegistry, ClaimingFailsCleanlyWithoutAUsableDirectory) {
  EXPECT_EQ(ClaimSlot("/nonexistent-cv-dir", 1).slot, 0);
  EXPECT_EQ(ClaimSlot("/tmp/" + std::string(120, 'x'), 1).slot, 0);  // too long for a socket path
}

// ---------------------------------------------------------------- listener and clients

namespace {

// A listener in a scratch directory whose handlers record what reached them.
// The record is shared with the handlers, so a connection thread that the
// listener gave up on may outlive the test without touching freed memory.
class ListenerTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSlot = 3;
  static constexpr int kStopWaitMs = 300;
  const Hwnd mainHwnd = HandleOf(kSlot, 1);

  struct Record {
    std::atomic<int> finds{0};
    std::mutex mutex;
    std::condition_variable released;
    std::condition_variable arrived;
    bool holdSends = false;
    std::vector<MessageRequest> sends;
    std::vector<MessageRequest> posts;
  };

  void SetUp() override {
    Registration reg = ClaimSlot(tmp.path, kSlot);
    ASSERT_EQ(reg.slot, kSlot);
    lock = std::move(reg.lock);
    Handlers h;
    h.find = [rec = rec, main = mainHwnd](const std::string& cls, const std::string& title) -> Hwnd {
      rec->finds++;
      return cls == "TFFrmMain" && title == "Corvane微端" ? main : 0;
    };
    h.send = [rec = rec](const MessageRequest& r) -> LResult {
      std::unique_lock l(rec->mutex);
      rec->sends.push_back(r);
      rec->arrived.notify_all();
      rec->released.wait(l, [&] { return !rec->holdSends; });
      if (r.copyData) return static_cast<LResult>(r.copyData->first + r.copyData->second.size());
      return static_cast<LResult>(r.msg) + static_cast<LResult>(r.wParam) + r.lParam;
    };
    h.post = [rec = rec, main = mainHwnd](const MessageRequest& r) {
      std::lock_guard l(rec->mutex);
      rec->posts.push_back(r);
      return r.hwnd == main;
    };
    listener = std::make_unique<Listener>(std::move(reg.listener), std::move(h), kStopWaitMs);
  }
  void TearDown() override {
    Release();
    listener.reset();
  }
  void Release() {
    std::lock_guard l(mutex);
    holdSends = false;
    released.notify_all();
  }
  void WaitUntilASendArrives() {
    std::unique_lock l(mutex);
    arrived.wait(l, [this] { return !sends.empty(); });
  }
  std::string Path() const { return SocketPath(tmp.path, kSlot); }
  Hwnd Find(const std::string& cls = "TFFrmMain", int timeoutMs = 2000) {
    return FindAmong(tmp.path, ListSlots(tmp.path), cls, "Corvane微端", timeoutMs);
  }

  TempDir tmp;
  UniqueFd lock;
  std::unique_ptr<Listener> listener;
  std::shared_ptr<Record> rec = std::make_shared<Record>();
  std::atomic<int>& finds = rec->finds;
  std::mutex& mutex = rec->mutex;
  std::condition_variable& released = rec->released;
  std::condition_variable& arrived = rec->arrived;
  bool& holdSends = rec->holdSends;
  std::vector<MessageRequest>& sends = rec->sends;
  std::vector<MessageRequest>& posts = rec->posts;
};

}  // namespace

TEST_F(ListenerTest, FindSendAndPostReachTheHandlers) {
  EXPECT_EQ(Find(), mainHwnd);
  EXPECT_EQ(Find("TFFrmDeskIcon"), 0);

  EXPECT_EQ(SendTo(Path(), MessageRequest{mainHwnd, 2051, 2051, 0, std::nullopt}, nullptr), 4102);
  std::vector<uint8_t> big(kMaxCopyData);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(SendTo(Path(), CopyRequest(mainHwnd, mainHwnd + 1, big), nullptr),
            mainHwnd + 1 + static_cast<LResult>(big.size()));
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[1].copyData->second, big);
  EXPECT_EQ(sends[1].wParam, 2050u);

  EXPECT_TRUE(PostTo(Path(), MessageRequest{mainHwnd, wm::Close, 0, 0, std::nullopt}, 2000, nullptr));
  EXPECT_FALSE(PostTo(Path(), MessageRequest{mainHwnd + 1, wm::Close, 0, 0, std::nullopt}, 2000, nullptr));
  EXPECT_EQ(posts.size(), 2u);

  // Requests that break the rules never leave the sender.
  EXPECT_EQ(SendTo(Path(), CopyRequest(mainHwnd, 1, std::vector<uint8_t>(kMaxCopyData + 1)), nullptr), 0);
  EXPECT_EQ(SendTo(Path(), MessageRequest{mainHwnd, wm::WindowPosChanging, 0, 1, std::nullopt}, nullptr), 0);
  EXPECT_EQ(sends.size(), 2u);
}

TEST_F(ListenerTest, GarbageIsDroppedAndTheListenerKeepsAnswering) {
  std::vector<std::vector<uint8_t>> attacks = {
      {'h', 'e', 'l', 'l', 'o', '\n'},
      std::vector<uint8_t>(4096, 0xFF),
      EncodeReply(Kind::FindReply, mainHwnd),  // a reply is not a request
  };
  // A header announcing more than the cap; a body that lies about its names;
  // a frame cut short before the peer hangs up.
  auto huge = EncodeFind("a", "b");
  PutU32(huge, 8, 0x7FFFFFFF);
  attacks.push_back(huge);
  auto lying = EncodeFind("TFFrmMain", "Corvane微端");
  PutU32(lying, kHeaderSize, 200);
  attacks.push_back(lying);
  auto cut = EncodeMessage(Kind::Send, CopyRequest(mainHwnd, 1, std::vector<uint8_t>(1000, 1)));
  cut.resize(cut.size() / 2);
  attacks.push_back(cut);

  for (auto& bytes : attacks) {
    UniqueFd fd = RawConnect(Path());
    ASSERT_TRUE(fd);
    send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    shutdown(fd.Get(), SHUT_WR);
    EXPECT_TRUE(ReadToEnd(fd.Get()).empty());  // hung up without a reply
  }
  EXPECT_EQ(finds, 0);
  EXPECT_TRUE(sends.empty());

  // A peer that connects and says nothing does not hold anyone else up.
  UniqueFd silent = RawConnect(Path());
  ASSERT_TRUE(silent);
  EXPECT_EQ(Find(), mainHwnd);
}

TEST_F(ListenerTest, SilentConnectionsDoNotFillTheListener) {
  // More silent peers than the listener has room for: the ones that waited
  // longest make room, so a lookup is still answered at once.
  std::vector<UniqueFd> silent;
  for (int i = 0; i < 80; ++i) {
    silent.push_back(RawConnect(Path()));
    ASSERT_TRUE(silent.back());
  }
  EXPECT_EQ(Find(), mainHwnd);
  EXPECT_TRUE(ReadToEnd(silent.front().Get()).empty());  // cut, never answered
}

TEST_F(ListenerTest, RunningOutOfDescriptorsHangsUpOnPeersInsteadOfSpinning) {
  UniqueFd waiting(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(waiting);
  // Use up every descriptor below a lowered limit, so the listener's accept
  // fails with EMFILE.
  int highest = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(e.path().filename().string()));
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(highest + 8);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<UniqueFd> filler;
  for (int fd; (fd = dup(0)) >= 0;) filler.emplace_back(fd);
  const int exhausted = errno;

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, Path().c_str(), sizeof(addr.sun_path) - 1);
  const int connected = connect(waiting.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  // The listener cannot serve us, but must hang up rather than leave us
  // queued while it retries for ever.
  pollfd pfd{waiting.Get(), POLLIN, 0};
  const int ready = poll(&pfd, 1, 10000);
  uint8_t byte = 0;
  const ssize_t got = ready == 1 ? recv(waiting.Get(), &byte, 1, 0) : -1;

  filler.clear();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(exhausted, EMFILE);
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Find(), mainHwnd);  // and serves again once descriptors are back

}

TEST_F(ListenerTest, ASlowSendDoesNotHoldUpFinds) {
  holdSends = true;
  auto pending = std::async(std::launch::async, [&] {
    return SendTo(Path(), MessageRequest{mainHwnd, kDeskIcon, 1, 1, std::nullopt}, nullptr);
  });
  WaitUntilASendArrives();
  EXPECT_EQ(Find(), mainHwnd);
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  Release();
  EXPECT_EQ(pending.get(), static_cast<LResult>(kDeskIcon) + 2);
}

TEST_F(ListenerTest, StoppingStillAnswersARequestInHand) {
  // A request being handled when the listener stops still gets its answer:
  // a post or send that ends the receiving instance is answered.
  UniqueFd silent = RawConnect(Path());  // has sent nothing when the stop comes
  ASSERT_TRUE(silent);
  EXPECT_EQ(Find(), mainHwnd);  // accepted in order, so `silent` is accepted too
  holdSends = true;
  auto answered = std::async(std::launch::async, [&] {
    return SendTo(Path(), MessageRequest{mainHwnd, kDeskIcon, 1, 1, std::nullopt}, nullptr);
  });
  WaitUntilASendArrives();
  std::thread stopper([&] { listener->Stop(); });
  // The stop cuts the silent connection first, then waits for the handler.
  EXPECT_TRUE(ReadToEnd(silent.Get()).empty());
  Release();
  EXPECT_EQ(answered.get(), static_cast<LResult>(kDeskIcon) + 2);
  stopper.join();
  EXPECT_EQ(SendTo(Path(), MessageRequest{mainHwnd, kDeskIcon, 1, 1, std::nullopt}, nullptr), 0);
}

TEST_F(ListenerTest, StoppingLetsASenderGoWhoseHandlerIsStuck) {
  holdSends = true;
  auto pending = std::async(std::launch::async, [&] {
    return SendTo(Path(), MessageRequest{mainHwnd, kDeskIcon, 1, 1, std::nullopt}, nullptr);
  });
  WaitUntilASendArrives();
  // The handler stays blocked past the stop's wait; the sender gets 0.
  listener->Stop();
  EXPECT_EQ(pending.get(), 0);
  Release();
}

TEST_F(ListenerTest, ASendGivesUpAtItsTimeLimitAndOnTermination) {
  holdSends = true;
  const MessageRequest ping{mainHwnd, kDeskIcon, 1, 1, std::nullopt};
  EXPECT_EQ(SendTo(Path(), ping, nullptr, 200), 0);  // the handler is stuck

  // Termination lets a send without a limit and a long lookup go.
  auto unlimited = std::async(std::launch::async, [&] { return SendTo(Path(), ping, nullptr); });
  Registration stuck = ClaimSlot(tmp.path, 2);  // listens, never accepts
  auto lookup = std::async(std::launch::async, [&] {
    return FindAmong(tmp.path, {2}, "TFFrmMain", "Corvane微端", 600000);
  });
  {
    std::unique_lock l(mutex);
    arrived.wait(l, [this] { return sends.size() == 2; });
  }
  NoteTerminationRequested();
  const bool sendEnded = unlimited.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const bool findEnded = lookup.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // New waits end at once while termination stands.
  const LResult late = SendTo(Path(), ping, nullptr);
  ResetTerminationForTests();
  Release();
  ASSERT_TRUE(sendEnded && findEnded);
  EXPECT_EQ(unlimited.get(), 0);
  EXPECT_EQ(lookup.get(), 0);
  EXPECT_EQ(late, 0);
}

TEST_F(ListenerTest, DeadStuckAndStalePeersMakeTheLookupFailCleanly) {
  // Slot 1 has a socket nobody listens on; slot 2 a process that never
  // answers (a listening socket nobody accepts from). The live peer at slot 3
  // still answers, after the stuck one's time-out.
  MakeStaleSocket(SocketPath(tmp.path, 1));
  Registration stuck = ClaimSlot(tmp.path, 2);
  ASSERT_EQ(stuck.slot, 2);
  EXPECT_EQ(Find("TFFrmMain", 300), mainHwnd);
  EXPECT_FALSE(std::filesystem::exists(SocketPath(tmp.path, 1)));  // removed
  EXPECT_TRUE(std::filesystem::exists(SocketPath(tmp.path, 2)));   // alive, kept

  EXPECT_EQ(FindAmong(tmp.path, {2}, "TFFrmMain", "Corvane微端", 300), 0);
  EXPECT_EQ(FindAmong(tmp.path, {9}, "TFFrmMain", "Corvane微端", 300), 0);  // no such socket

  // Sends and posts to a socket with nobody behind it return at once.
  MakeStaleSocket(SocketPath(tmp.path, 4));
  EXPECT_EQ(SendTo(SocketPath(tmp.path, 4), MessageRequest{HandleOf(4, 1), kDeskIcon, 0, 0, std::nullopt}, nullptr), 0);
  EXPECT_FALSE(PostTo(SocketPath(tmp.path, 4), MessageRequest{HandleOf(4, 1), kDeskIcon, 0, 0, std::nullopt}, 300, nullptr));
  EXPECT_EQ(SendTo(SocketPath(tmp.path, 5), MessageRequest{HandleOf(5, 1), kDeskIcon, 0, 0, std::nullopt}, nullptr), 0);
}

TEST_F(ListenerTest, AnswersNamingAnotherInstancesWindowAreIgnored) {
  // A peer answers only for its own slot; a handle of slot 4 from slot 3 is a lie.
  listener.reset();
  lock.Reset();
  Registration reg = ClaimSlot(tmp.path, kSlot);
  ASSERT_EQ(reg.slot, kSlot);
  Handlers h;
  h.find = [](const std::string&, const std::string&) { return HandleOf(4, 1); };
  Listener liar(std::move(reg.listener), std::move(h));
  EXPECT_EQ(Find(), 0);
}

// ---------------------------------------------------------------- across processes

namespace {

// Runs `child` in a forked process and returns its exit status (-1 if it
// did not exit normally).
template <typename F>
int RunInChild(F child) {
  pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(ListenerTest, AnotherUsersMessageIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Open the way through the file system, so that only the peer check stands
  // between the other user and the listener.
  ASSERT_EQ(chmod(tmp.path.c_str(), 0711), 0);
  ASSERT_EQ(chmod(Path().c_str(), 0666), 0);
  const auto find = EncodeFind("TFFrmMain", "Corvane微端");
  const auto sendFrame = EncodeMessage(Kind::Send, MessageRequest{mainHwnd, wm::Close, 0, 0, std::nullopt});
  const std::string path = Path();

  // Exit codes: 0 refused, 1 answered, 2 could not connect, 3 could not change user.
  int status = RunInChild([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 3;
    for (const auto* frame : {&find, &sendFrame}) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return 2;
      send(fd, frame->data(), frame->size(), MSG_NOSIGNAL);
      uint8_t reply[16];
      if (recv(fd, reply, sizeof(reply), 0) > 0) return 1;
      close(fd);
    }
    return 0;
  });
  if (status == 3) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(finds, 0);
  EXPECT_TRUE(sends.empty());
  // The same bytes from our own user are answered.
  EXPECT_EQ(RunInChild([&] { return FindAmong(tmp.path, {kSlot}, "TFFrmMain", "Corvane微端", 2000) == mainHwnd ? 0 : 1; }), 0);
}

TEST_F(ListenerTest, ASenderReturnsZeroWhenTheReceiverDies) {
  // Another process holds slot 5, reads our whole request and dies without
  // answering, as a crashing instance would.
  const MessageRequest request{HandleOf(5, 1), 2051, 2051, 0, std::nullopt};
  const size_t requestSize = EncodeMessage(Kind::Send, request).size();
  Registration other = ClaimSlot(tmp.path, 5);
  ASSERT_EQ(other.slot, 5);
  pid_t pid = fork();
  if (pid == 0) {
    int listenFd = other.listener.Get();
    fcntl(listenFd, F_SETFL, 0);
    int conn = accept(listenFd, nullptr, nullptr);
    uint8_t buf[256];
    size_t got = 0;
    while (got < requestSize) {
      ssize_t n = recv(conn, buf, sizeof(buf), 0);
      if (n <= 0) _exit(1);
      got += static_cast<size_t>(n);
    }
    _exit(0);
  }
  other.listener.Reset();
  other.lock.Reset();
  EXPECT_EQ(SendTo(SocketPath(tmp.path, 5), request, nullptr), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the request did not arrive whole";
}

namespace {

// The other side of TwoProcessesFindAndSendToEachOther: registers in the same
// directory with a window of its own, looks up the parent's, sends to it,
// reports its slot on descriptor 4 and answers until descriptor 3 closes.
// Exit code bits: 1 the lookup failed, 2 the send failed.
int PeerInstance(const std::vector<std::string>& args) {
  const std::string dir = args.at(0);
  const Hwnd parentMain = std::stoi(args.at(1));
  const int32_t parentSlot = std::stoi(args.at(2));
  Registration reg = ClaimSlot(dir, 10);
  Handlers h;
  h.find = [](const std::string& cls, const std::string&) {
    return cls == "TFFrmBrowser" ? HandleOf(10, 2) : 0;
  };
  h.send = [](const MessageRequest& r) -> LResult {
    return r.copyData ? static_cast<LResult>(r.copyData->second.size()) : 1;
  };
  Listener l(std::move(reg.listener), std::move(h));
  int code = 0;
  if (FindAmong(dir, {parentSlot}, "TFFrmMain", "Corvane微端", 2000) != parentMain) code |= 1;
  const MessageRequest ping{parentMain, kDeskIcon, kDeskIcon, 0, std::nullopt};
  if (SendTo(SocketPath(dir, parentSlot), ping, nullptr) != 2 * kDeskIcon) code |= 2;
  (void)!write(4, &reg.slot, sizeof(reg.slot));
  char c;
  (void)!read(3, &c, 1);  // until the parent is done with us
  l.Stop();
  ReleaseSlot(dir, reg);
  return code;
}
const bool kPeerInstance = testchild::Register("ipc-peer-instance", PeerInstance);

}  // namespace

TEST_F(ListenerTest, TwoProcessesFindAndSendToEachOther) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
  testchild::Child child("ipc-peer-instance",
                         {tmp.path, std::to_string(mainHwnd), std::to_string(kSlot)},
                         {toChild[0], fromChild[1]});
  close(toChild[0]);
  close(fromChild[1]);
  ASSERT_TRUE(child.Started());
  int32_t childSlot = 0;
  ASSERT_EQ(read(fromChild[0], &childSlot, sizeof(childSlot)), static_cast<ssize_t>(sizeof(childSlot)));
  EXPECT_EQ(childSlot, 10);
  EXPECT_EQ(FindAmong(tmp.path, {childSlot}, "TFFrmBrowser", "Corvane微端", 2000), HandleOf(10, 2));
  std::vector<uint8_t> text(2 * 12, 'a');
  EXPECT_EQ(SendTo(SocketPath(tmp.path, 10), CopyRequest(HandleOf(10, 2), HandleOf(10, 2) + 1, text), nullptr), 24);
  close(toChild[1]);
  EXPECT_EQ(child.Wait(20000), std::optional<int>(0)) << "child: 1 find failed, 2 send failed";
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].msg, kDeskIcon);
  // The child cleaned up after itself.
  EXPECT_EQ(ListSlots(tmp.path), (std::vector<int32_t>{kSlot}));
  close(fromChild[0]);
}

// ---------------------------------------------------------------- through the core

extern char** environ;

namespace {

// Points this process (and the processes it starts) at a scratch registry.
class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const std::string& path) {
    if (const char* old = getenv("XDG_RUNTIME_DIR")) saved_ = old;
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~ScopedRuntimeDir() {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::optional<std::string> saved_;
};

// A headless corvane started with this process's environment.
class CorvaneProcess {
 public:
  explicit CorvaneProcess(const char* arg = nullptr) {
    setenv("CORVANE_PLATFORM", "headless", 1);
    char* argv[] = {const_cast<char*>(CORVANE_BINARY), const_cast<char*>(arg), nullptr};
    if (posix_spawn(&pid_, CORVANE_BINARY, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~CorvaneProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool Started() const { return pid_ > 0; }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  // Waits for the process to end; false when it has not within `ms`.
  bool WaitForExit(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return true;
      }
      poll(nullptr, 0, 10);
    }
    return false;
  }

 private:
  void Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
  }
  pid_t pid_ = 0;
  bool exited_ = false;
};

// The started process shows its main window once it is up; there is no other
// signal to wait on, so ask until it answers (a few seconds at most).
Hwnd WaitForMainWindow() {
  for (int i = 0; i < 500; ++i) {
    if (Hwnd h = FindWindow("TFFrmMain", "Corvane微端")) return h;
    poll(nullptr, 0, 10);
  }
  return 0;
}

using IpcCoreTest = HeadlessTest;

}  // namespace

TEST_F(IpcCoreTest, AnotherInstanceIsFoundSentToAndClosed) {
  TempDir tmp;
  ScopedRuntimeDir runtime(tmp.path);
  const std::string dir = tmp / "corvane";
  CorvaneProcess other;
  ASSERT_TRUE(other.Started());
  const Hwnd main = WaitForMainWindow();
  ASSERT_NE(main, 0);
  EXPECT_FALSE(IsLocalWindow(main));
  EXPECT_EQ(ListSlots(dir), std::vector<int32_t>{detail::SlotOfHandle(main)});
  EXPECT_EQ(ModeOf(dir), 0700u);

  // Only the messages instances exchange get through; the instance lives on.
  EXPECT_EQ(SendMessage(main, wm::NcHitTest, 0, 0), 0);
  EXPECT_FALSE(PostMessage(main, ttm::AddTool, 0, 0x10));
  EXPECT_EQ(FindWindow("TFFrmMain", "another title"), 0);
  EXPECT_EQ(FindWindow("TFFrmDeskIcon", "Corvane微端"), 0);

  // Closing its main window ends it, and it leaves the registry clean.
  EXPECT_TRUE(PostMessage(main, wm::Close, 0, 0));
  ASSERT_TRUE(other.WaitForExit(5000));
  EXPECT_TRUE(ListSlots(dir).empty());
  EXPECT_EQ(FindWindow("TFFrmMain", "Corvane微端"), 0);
  EXPECT_EQ(SendMessage(main, kDeskIcon, 0, 0), 0);
  EXPECT_FALSE(PostMessage(main, wm::Close, 0, 0));
}

TEST_F(IpcCoreTest, AKilledInstanceLeavesNothingThatHangsOrAnswers) {
  TempDir tmp;
  ScopedRuntimeDir runtime(tmp.path);
  const std::string dir = tmp / "corvane";
  CorvaneProcess other;
  ASSERT_TRUE(other.Started());
  const Hwnd main = WaitForMainWindow();
  ASSERT_NE(main, 0);
  other.Kill();
  // Its socket file is still there, with nobody behind it.
  EXPECT_EQ(ListSlots(dir).size(), 1u);
  EXPECT_EQ(SendMessage(main, kDeskIcon, 0, 0), 0);
  EXPECT_EQ(SendCopyData(main, 2050, main + 1, "x", 2), 0);
  EXPECT_EQ(FindWindow("TFFrmMain", "Corvane微端"), 0);
  EXPECT_TRUE(ListSlots(dir).empty());  // the lookup removed the stale entry
}

TEST_F(IpcCoreTest, AWaitingUiThreadStillServesSendsMadeToIt) {
  // We send to a peer whose handler, before answering, sends to one of our
  // windows (as an instance that calls back would). Our user-interface
  // thread is blocked in the first send, so it must serve the second one
  // meanwhile or both wait for ever.
  TempDir tmp;
  ScopedRuntimeDir runtime(tmp.path);
  CreateParams p;
  p.className = "TPing";
  p.title = "ping";
  p.proc = [](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
    return msg == wm::User + 7 ? 1000 + static_cast<LResult>(w) : DefWindowProc(h, msg, w, l);
  };
  const Hwnd ours = CreateWindow(p);
  ASSERT_NE(ours, 0);

  Registration reg = ClaimSlot(RuntimeDir(), 5);
  ASSERT_EQ(reg.slot, 5);
  Handlers h;
  h.send = [ours](const MessageRequest& r) -> LResult {
    auto answer = std::make_shared<std::promise<LResult>>();
    auto result = answer->get_future();
    std::thread([=] {
      answer->set_value(detail::DeliverForeignSend(ours, wm::User + 7, r.wParam, 0, std::nullopt));
    }).detach();
    // A deadlock shows as -1 instead of a test that never ends.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return -1;
    return result.get() + 1;
  };
  Listener peer(std::move(reg.listener), std::move(h));
  EXPECT_EQ(SendMessage(HandleOf(5, 1), kDeskIcon, 3, 0), 1004);
  peer.Stop();
  DestroyWindow(ours);
}

TEST_F(IpcCoreTest, PointerMessagesFromAnotherProcessAreRefused) {
  // A tooltip reads a record at lParam for these; 0x10 from another process
  // would be followed as an address. Frames are made by hand, since our own
  // encoder refuses them.
  TempDir tmp;
  ScopedRuntimeDir runtime(tmp.path);
  ASSERT_TRUE(detail::RegisterInstance());
  const Hwnd tip = CreateTooltipWindow(tts::AlwaysTip);
  ASSERT_NE(tip, 0);
  const std::string path = SocketPath(RuntimeDir(), detail::InstanceSlot());

  struct Case {
    Kind kind;
    uint32_t msg;
    WParam w;
  } cases[] = {{Kind::Send, ttm::AddTool, 0}, {Kind::Post, ttm::AddTool, 0},
               {Kind::Send, ttm::TrackActivate, 1}, {Kind::Post, wm::WindowPosChanged, 0}};
  for (const Case& c : cases) {
    auto frame = EncodeMessage(c.kind, MessageRequest{tip, kDeskIcon, c.w, 0x10, std::nullopt});
    PutU32(frame, kHeaderSize + 4, c.msg);
    // Another thread plays the other process; ours keeps serving the way a
    // user-interface thread does.
    auto reply = std::async(std::launch::async, [&] {
      UniqueFd fd = RawConnect(path);
      if (!fd) return std::vector<uint8_t>{1};
      send(fd.Get(), frame.data(), frame.size(), MSG_NOSIGNAL);
      return ReadToEnd(fd.Get());
    });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      pollfd pfd{detail::IncomingSendFd(), POLLIN, 0};
      poll(&pfd, 1, 50);
      headless::Flush();
    }
    EXPECT_TRUE(reply.get().empty()) << "message " << c.msg;  // hung up, no answer
    headless::Flush();  // nothing was posted to the tip either
  }
  EXPECT_TRUE(IsWindow(tip));
  DestroyWindow(tip);
  detail::UnregisterInstance();
}

TEST_F(IpcCoreTest, ADeskIconModeDoesNotHangOnAStuckInstance) {
  // An instance that shows a desk-icon window and never answers the
  // notification: the new launch still ends, after its time limit.
  TempDir tmp;
  ScopedRuntimeDir runtime(tmp.path);
  Registration reg = ClaimSlot(RuntimeDir(), 5);
  ASSERT_EQ(reg.slot, 5);
  auto arrived = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  Handlers h;
  h.find = [](const std::string& cls, const std::string&) {
    return cls == "TFFrmDeskIcon" ? HandleOf(5, 1) : 0;
  };
  h.send = [arrived, released](const MessageRequest&) -> LResult {
    arrived->set_value();
    released.wait();
    return 1;
  };
  Listener stuck(std::move(reg.listener), std::move(h), 100);
  CorvaneProcess launch("|Type=ShowDeskIcon|");
  ASSERT_TRUE(launch.Started());
  EXPECT_EQ(arrived->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(launch.WaitForExit(30000));
  release->set_value();
  stuck.Stop();
}

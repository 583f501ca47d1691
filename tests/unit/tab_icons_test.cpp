// Tab icons: decoding icons from outside, the site root and the three cache
// candidates, the first and the next visit against a loopback site serving a
// real ICO file, and the icon thread (asleep while idle, prompt to stop even
// while a download hangs).
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>

#include "strip_fixture.h"

#include "platform/browser_cache.h"

using namespace striptest;
using platform::headless::Advance;
namespace gfx = platform::gfx;
namespace cache = platform::cache;

namespace {

// ---------------------------------------------------------------- fixtures

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  // Little-endian, low byte first. Put32 writes the low half and then the high half, so 40 becomes
  // 28 00 00 00.
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 32-bit BMP image as stored inside an ICO file (height doubled for the
// mask, rows bottom-up, blue-green-red-alpha).
std::vector<uint8_t> IcoBmp(int32_t size, gfx::Argb color) {
  std::vector<uint8_t> b;
  // The 40-byte bitmap header: width, doubled height, 1 plane, 32 bits per pixel, then six zero
  // words.
  Put32(b, 40);
  Put32(b, uint32_t(size));
  Put32(b, uint32_t(size * 2));
  Put16(b, 1);
  Put16(b, 32);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // Every pixel has the same colour, so the bottom-up row order does not affect the result.
  for (int32_t i = 0; i < size * size; ++i) Put32(b, color);
  // The AND mask uses one bit per pixel, with rows padded to 4 bytes. Sizes 16 and 32 both give
  // 4-byte rows, making masks of 64 and 128 bytes, all zero.
  const int32_t maskRow = ((size + 31) / 32) * 4;
  b.insert(b.end(), size_t(maskRow * size), 0);
  return b;
}

std::vector<uint8_t> Png(int32_t w, int32_t h, gfx::Argb color) {
  auto bitmap = gfx::Bitmap::Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bitmap->SetPixel(x, y, color);
  return bitmap->EncodePng();
}

// An ICO file of the given images (size, data).
std::vector<uint8_t> Ico(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& images) {
  std::vector<uint8_t> b;
  // The ICONDIR header: reserved 0, type 1 for icons, then the image count.
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, uint32_t(images.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image, so with two images
  // the first data lies at offset 38.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const auto& [size, data] : images) {
    // Each entry holds width, height, 0 colours, reserved 0, 1 plane and 32 bits, then the data
    // size and offset. The offset grows by each image's size, so the images lie back to back in
    // the given order.
    b.push_back(uint8_t(size));
    b.push_back(uint8_t(size));
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, uint32_t(data.size()));
    Put32(b, offset);
    offset += uint32_t(data.size());
  }
  for (const auto& image : images) b.insert(b.end(), image.second.begin(), image.second.end());
  return b;
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  // The reflected CRC-32 that PNG chunks use. 0u - (c & 1u) is all ones when the low bit is set,
  // so the polynomial is XORed in only then.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A PNG whose header claims a picture of w x h (valid checksums, no data
// worth the name): what a decompression bomb starts with.
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h) {
  // Starts from a real 1 x 1 PNG. IHDR data follows the 8-byte signature plus the chunk's 4-byte
  // length and type, so the width sits at 16, the height at 20, and the chunk CRC follows its 13
  // data bytes at 29.
  std::vector<uint8_t> b = Png(1, 1, 0xFF000000);
  auto be32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  };
  be32(16, w);
  be32(20, h);
  be32(29, Crc32(b.data() + 12, 17));  // the IHDR chunk's type and data
  return b;
}

// A one-pixel GIF. The case table expects a 1 x 1 image with pixel 0xFFFF0000.
const std::vector<uint8_t> kRedGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                      0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                      0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

std::vector<uint8_t> ReadFixture(const std::string& name) {
  // If the file is missing, the failed stream yields an empty vector.
  std::ifstream in(std::string(CORVANE_TEST_DATA) + "/unit/data/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Near(gfx::Argb a, gfx::Argb b, int tolerance) {
  // Compares all four 8-bit channels, alpha included. With tolerance 8, 0xFF00C000 and 0xFF00C608
  // pass, since their channels differ by at most 6 and 8.
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// ---------------------------------------------------------------- decoding

TEST(OutsideImageTest, DecodesTheIconFormatsSitesServe) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t width, height;
    gfx::Argb pixel;  // at (0, 0)
    int tolerance;
  } cases[] = {
      {"ico: the 16 x 16 png wins over a bigger bmp", Ico({{32, IcoBmp(32, 0xFFFF0000)}, {16, Png(16, 16, 0xFF0000FF)}}),
       16, 16, 0xFF0000FF, 0},
      {"ico: a 16 x 16 bmp", Ico({{16, IcoBmp(16, 0xFF00FF00)}}), 16, 16, 0xFF00FF00, 0},
      {"ico: no 16 x 16 image, the best one scaled", Ico({{32, IcoBmp(32, 0xFFFF0000)}}), 16, 16, 0xFFFF0000, 2},
      {"png", Png(20, 10, 0x80102030), 20, 10, 0x80102030, 1},
      {"gif", kRedGif, 1, 1, 0xFFFF0000, 0},
      {"jpeg", ReadFixture("green8.jpg"), 8, 8, 0xFF00C000, 8},
  };
  // The first case shows a 16 x 16 entry chosen even though a 32 x 32 one is listed before it. The
  // third shows a lone 32 x 32 image scaled to 16, hence tolerance 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = gfx::Image::DecodeOutside(c.bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    EXPECT_TRUE(Near(image->GetPixel(0, 0), c.pixel, c.tolerance)) << std::hex << image->GetPixel(0, 0);
  }
}

TEST(OutsideImageTest, AnythingElseDecodesToNothing) {
  // A valid one-image ICO, the base for the truncated and lying cases.
  const std::vector<uint8_t> ico = Ico({{16, IcoBmp(16, 0xFF00FF00)}});
  // One byte over the 1 MiB limit named in the case.
  std::vector<uint8_t> huge(1024 * 1024 + 1, 0);
  huge[0] = 0x89;  // a PNG signature in front of more than 1 MiB
  // The seven bytes after 0x89 complete the PNG signature, so only the size can rule this buffer
  // out.
  std::memcpy(huge.data() + 1, "PNG\r\n\x1a\n", 7);
  std::vector<uint8_t> lying = ico;
  lying[14] = 0xFF;  // the image's size points far past the end
  lying[15] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"html", {'<', 'h', 't', 'm', 'l', '>'}},
      {"empty", {}},
      {"truncated ico", std::vector<uint8_t>(ico.begin(), ico.begin() + 30)},
      {"ico entry past the end", lying},
      {"svg", {'<', 's', 'v', 'g', ' ', '/', '>'}},
      {"png claiming 100000 x 100000 pixels", PngClaiming(100000, 100000)},
      {"more than 1 MiB", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(gfx::Image::DecodeOutside(c.bytes));
  }
  // From a file, nothing to decode is an empty image.
  auto missing = gfx::Image::FromFile("/nonexistent/favicon.ico");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Width(), 0);
}

// ---------------------------------------------------------------- lookups

TEST(SiteRootTest, SchemeAndHostOfAnAddress) {
  struct Case {
    const char* address;
    const char* withScheme;
    const char* hostOnly;
  } cases[] = {
      {"http://game.example.com:8080/play/index.php?srv=1", "http://game.example.com:8080", "game.example.com:8080"},
      {"https://a.b.c/x&y", "https://a.b.c", "a.b.c"},
      {"http://h?x=1", "http://h", "h"},
      {"http://h&x=1", "http://h", "h"},
      {"http:\\\\h.example.com\\game\\1.html", "http://h.example.com", "h.example.com"},
      {"host\\path", "host", "host"},
      {"about:blank", "about:blank", "about:blank"},
      {"abcdefgh//x/y", "abcdefgh", "abcdefgh"},  // a "//" too far on is no scheme
      {"", "", ""},
  };
  // true keeps the scheme; false keeps the host, port included.
  for (const Case& c : cases) {
    EXPECT_EQ(GetSiteRoot(c.address, true), c.withScheme) << c.address;
    EXPECT_EQ(GetSiteRoot(c.address, false), c.hostOnly) << c.address;
  }
}

class CachedIconTest : public ::testing::Test {
 protected:
  // Each test gets its own cache folder, so StoreEntry writes stay within that test.
  ScopedCacheHome home;
};

TEST_F(CachedIconTest, TheSiteRootThenTheParentDomainsTwoForms) {
  // The entries cover the www form of one parent domain, the bare form of another, and an own site
  // root under https.
  ASSERT_TRUE(cache::StoreEntry("http://www.example.com/favicon.ico", "W"));
  ASSERT_TRUE(cache::StoreEntry("http://example.org/favicon.ico", "O"));
  ASSERT_TRUE(cache::StoreEntry("https://own.example.org/favicon.ico", "S"));
  struct Case {
    const char* address;
    const char* iconAddress;  // empty: none found
  } cases[] = {
      {"http://game.example.com/x", "http://www.example.com/favicon.ico"},
      {"https://a.example.org/play", "http://example.org/favicon.ico"},
      {"https://own.example.org/", "https://own.example.org/favicon.ico"},
      {"http://other.test/", ""},
      {"about:blank", ""},
      {"localhost/", ""},  // no dot: no parent domain
  };
  for (const Case& c : cases) {
    // Both outputs start as "x", so each case also checks that the lookup overwrites them, with
    // empty meaning nothing was found.
    std::string iconAddress = "x", localFile = "x";
    FindCachedSiteIcon(c.address, iconAddress, localFile);
    EXPECT_EQ(iconAddress, c.iconAddress) << c.address;
    // A local file is reported exactly when an icon address is found.
    EXPECT_EQ(localFile.empty(), std::string(c.iconAddress).empty()) << c.address;
  }
}

// ---------------------------------------------------------------- visits

class TabIconsTest : public StripTest {
 protected:
  std::string SitePage(const testhttp::TestHttpServer& site, const std::string& path) {
    platform::fakeweb::FakePage page;
    page.url = site.BaseUrl() + path;
    page.title = path;
    platform::fakeweb::SetPage(page);
    return page.url;
  }
  static size_t IconRequests(const testhttp::TestHttpServer& site) {
    size_t n = 0;
    // Counts only favicon requests; each bool adds 0 or 1.
    for (const auto& r : site.Requests()) n += r.target == "/favicon.ico";
    return n;
  }
};

TEST_F(TabIconsTest, FirstVisitQueuesTheDownloadAndTheNextShowsTheSiteIcon) {
  // The 16 x 16 entry is listed second and has its own colour, so the pixel seen later tells which
  // entry was used.
  const std::vector<uint8_t> ico = Ico({{32, IcoBmp(32, 0xFFFF0000)}, {16, IcoBmp(16, 0xFF2040C0)}});
  testhttp::TestHttpServer site([&](const testhttp::Request& r) {
    if (r.target != "/favicon.ico") return testhttp::Response::Status(404);
    return testhttp::Response::Text(std::string(ico.begin(), ico.end()), "image/x-icon");
  });
  const std::string first = SitePage(site, "/game/index.php");
  const std::string second = SitePage(site, "/game/next.php");

  strip->AddTab(first, true);
  Advance(1);
  TStdEmBrowser& tab = *strip->GetTab(0);
  // On the first visit there is no cache entry yet, so the default icon shows while the download
  // is queued.
  EXPECT_EQ(tab.Icon, strip->DefaultIconImage);
  ASSERT_TRUE(site.WaitForRequests(1));
  // Waits until the fetcher thread has emptied its queue. Fetched counts one download.
  ASSERT_TRUE(strip->Icons().WaitUntilAsleep(std::chrono::seconds(5)));
  EXPECT_EQ(strip->Icons().Fetched(), 1u);
  EXPECT_EQ(IconRequests(site), 1u);

  // The next top-level navigation to the site finds it in the cache.
  platform::fakeweb::ClickLink(tab, second);
  Advance(1);
  // The second page hits the cache: width 16 and the 16 x 16 entry's colour. Count 0 means nothing
  // was queued, and Fetched staying at 1 means there was no second download.
  ASSERT_NE(tab.Icon, strip->DefaultIconImage);
  EXPECT_EQ(tab.Icon->Width(), 16);
  EXPECT_EQ(tab.Icon->GetPixel(3, 3), 0xFF2040C0u);
  EXPECT_EQ(strip->Icons().Count(), 0u);
  EXPECT_EQ(strip->Icons().Fetched(), 1u);
  // And it is what the tab shows once the animation has ended.
  Settle();
  const TabBox icon = tab.IconRect;
  // After the animation ends, the middle of the 16 x 16 icon place shows the icon's colour.
  EXPECT_EQ(surface->GetImage()->GetPixel(icon.Left + 8, icon.Top + 8), 0xFF2040C0u);
}

TEST_F(TabIconsTest, AnUndecodableIconShowsNothingInTheIconsPlace) {
  // Every request, the favicon included, gets HTML, which does not decode.
  testhttp::TestHttpServer site([](const testhttp::Request&) { return testhttp::Response::Text("<html>no icon</html>"); });
  strip->AddTab(SitePage(site, "/a"), true);
  Advance(1);
  ASSERT_TRUE(site.WaitForRequests(1));
  ASSERT_TRUE(strip->Icons().WaitUntilAsleep(std::chrono::seconds(5)));
  platform::fakeweb::ClickLink(*strip->GetTab(0), SitePage(site, "/b"));
  Settle();
  const TStdEmBrowser& tab = *strip->GetTab(0);
  ASSERT_TRUE(tab.Icon);
  EXPECT_EQ(tab.Icon->Width(), 0);
  // The icon is empty, so its place keeps the third slice of TabStates, the active background. The
  // x needs no tab offset because tab 0 starts at 0.
  EXPECT_EQ(surface->GetImage()->GetPixel(tab.IconRect.Left + 8, tab.IconRect.Top + 8),
            strip->TabStates()->GetPixel(2 * strip->TabStates()->Width() / 3 + tab.IconRect.Left + 8, tab.IconRect.Top + 8));
}

TEST_F(TabIconsTest, AboutBlankShowsTheDefaultIconAndItsDownloadFails) {
  // about:blank has no site. Its download is still attempted and counted, but nothing is stored.
  strip->AddTab("about:blank", true);
  Advance(1);
  EXPECT_EQ(strip->GetTab(0)->Icon, strip->DefaultIconImage);
  ASSERT_TRUE(strip->Icons().WaitUntilAsleep(std::chrono::seconds(5)));
  EXPECT_EQ(strip->Icons().Fetched(), 1u);
  EXPECT_TRUE(cache::Entries().empty());
}

TEST_F(TabIconsTest, TheThreadSleepsWhileIdleAndTakesEntriesInOrder) {
  // Before any tab exists, the fetcher sleeps and the loading timer is off.
  EXPECT_TRUE(strip->Icons().WaitUntilAsleep(std::chrono::seconds(5)));
  EXPECT_FALSE(strip->LoadingTimerEnabled());
  testhttp::TestHttpServer site([](const testhttp::Request&) { return testhttp::Response::Status(404); });
  testhttp::TestHttpServer other([](const testhttp::Request&) { return testhttp::Response::Status(404); });
  strip->AddTab(SitePage(site, "/1"), true);
  strip->AddTab(SitePage(other, "/2"), true);
  strip->AddTab(SitePage(site, "/3"), true);
  Advance(1);
  ASSERT_TRUE(strip->Icons().WaitUntilAsleep(std::chrono::seconds(5)));
  EXPECT_EQ(strip->Icons().Fetched(), 3u);
  // Three 404 attempts are all counted. The two tabs on the same site each send their own request.
  EXPECT_EQ(IconRequests(site), 2u);
  EXPECT_EQ(IconRequests(other), 1u);
  Settle();
  EXPECT_FALSE(strip->LoadingTimerEnabled());
  EXPECT_TRUE(strip->Icons().Asleep());
}

TEST_F(CachedIconTest, TheIconThreadStopsPromptlyWhileADownloadHangs) {
  testhttp::TestHttpServer site([](const testhttp::Request&) { return testhttp::Response::Hang(); });
  // A fetcher on its own, with no strip.
  auto icons = std::make_unique<IconFetcher>();
  icons->Add(TstdIcon{site.BaseUrl() + "/game", 0, nullptr});
  ASSERT_TRUE(site.WaitForRequests(1));
  // The server never answers (curl would wait a minute for it); stopping
  // abandons the download.
  auto gone = std::async(std::launch::async, [&] { icons.reset(); });
  EXPECT_EQ(gone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // ReleaseHanging lets the server's thread end. gone.wait makes sure the reset has returned
  // before the cache is checked.
  site.ReleaseHanging();
  gone.wait();
  EXPECT_TRUE(cache::Entries().empty());
}

// A new tab's page loads first: its icon's download starts a moment later,
// and a fetcher that goes meanwhile neither waits that moment out nor asks
// the site anything.
TEST_F(CachedIconTest, TheDownloadLetsTheTabsPageGoFirstAndStoppingDoesNotWaitForIt) {
  testhttp::TestHttpServer site([](const testhttp::Request&) { return testhttp::Response::Status(404); });
  auto icons = std::make_unique<IconFetcher>();
  icons->Add(TstdIcon{site.BaseUrl() + "/game", 0, nullptr});
  // Halfway through the start delay, no request has been sent and nothing has been fetched.
  std::this_thread::sleep_for(IconFetcher::kStartDelay / 2);
  EXPECT_EQ(site.Requests().size(), 0u);
  EXPECT_EQ(icons->Fetched(), 0u);
  ASSERT_TRUE(site.WaitForRequests(1));
  ASSERT_TRUE(icons->WaitUntilAsleep(std::chrono::seconds(5)));
  EXPECT_EQ(icons->Fetched(), 1u);

  // Asleep again: the next entry waits its moment too, and going ends the wait.
  icons->Add(TstdIcon{site.BaseUrl() + "/other", 0, nullptr});
  const auto before = std::chrono::steady_clock::now();
  icons.reset();
  // Destruction must end the second entry's start delay at once, in under half of it, and the site
  // still sees only the first request.
  EXPECT_LT(std::chrono::steady_clock::now() - before, IconFetcher::kStartDelay / 2);
  EXPECT_EQ(site.Requests().size(), 1u);
}

}  // namespace

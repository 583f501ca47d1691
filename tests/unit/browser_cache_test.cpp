// The URL cache: lookup, download into it, enumeration with kinds, deletion,
// and that nothing outside its folder is ever touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/browser_cache.h"
#include "unit/test_http_server.h"

namespace cache = platform::cache;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so bytes such as the NUL in the download test come back unchanged; a
// missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets its own cache home.
class BrowserCacheTest : public ::testing::Test {
 protected:
  // Points XDG_CACHE_HOME at a fresh temporary directory, so every cache folder resolves beneath
  // root_ (for example root_/cache/corvane/) and no test sees another's entries.
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-cache-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Whether the variable existed is kept apart from its value, so TearDown can unset a variable
    // that was never there rather than set it to empty.
    if (old) savedCacheHome_ = old;
    hadCacheHome_ = old != nullptr;
    ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
  }
  void TearDown() override {
    if (hadCacheHome_)
      ::setenv("XDG_CACHE_HOME", savedCacheHome_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    // Removes everything a test stored, including the symbolic link and the outside file made by
    // the tampering test.
    fs::remove_all(root_);
  }
  std::string root_;
  std::string savedCacheHome_;
  bool hadCacheHome_ = false;
};

TEST_F(BrowserCacheTest, FoldersLieInsideThePerUserCacheFolder) {
  // Each folder is returned with a trailing slash, which the later parent_path comparisons add
  // back by hand.
  EXPECT_EQ(cache::CacheFolder(), root_ + "/cache/corvane/");
  EXPECT_EQ(cache::WebKitCacheFolder(), root_ + "/cache/corvane/webkit/");
  EXPECT_EQ(cache::UrlCacheFolder(), root_ + "/cache/corvane/urlcache/");
}

TEST_F(BrowserCacheTest, StoredEntryIsFoundAndAnUnknownOneIsNot) {
  ASSERT_TRUE(cache::StoreEntry("http://game.test/favicon.ico", "ICONBYTES"));
  std::string file = "unchanged";
  // A hit returns 0 and writes the data file's path into the output argument; a miss leaves the
  // argument untouched, as checked below.
  EXPECT_EQ(cache::GetCacheFileName("http://game.test/favicon.ico", file), 0u);
  EXPECT_EQ(ReadFile(file), "ICONBYTES");
  EXPECT_EQ(fs::path(file).parent_path().string() + "/", cache::UrlCacheFolder());
  std::string other = "unchanged";
  // Only the host differs, and that is enough to make it a different entry.
  EXPECT_EQ(cache::GetCacheFileName("http://www.game.test/favicon.ico", other), cache::err::FileNotFound);
  EXPECT_EQ(other, "unchanged");
  // Storing again replaces the content.
  ASSERT_TRUE(cache::StoreEntry("http://game.test/favicon.ico", "NEW"));
  ASSERT_EQ(cache::GetCacheFileName("http://game.test/favicon.ico", file), 0u);
  EXPECT_EQ(ReadFile(file), "NEW");
}

// The kept extension is lower-cased and taken from the last path segment only, ignoring query and
// fragment; with no extension, a dotted directory, or an extension the cleaner spares, the entry
// gets .bin instead.
TEST_F(BrowserCacheTest, DataFilesKeepAnExtensionTheCleanerDeletes) {
  struct Case {
    const char* url;
    const char* ext;
  } cases[] = {
      {"http://a.test/favicon.ico?v=2", ".ico"},
      {"http://a.test/img/logo.PNG#top", ".png"},
      {"http://a.test/", ".bin"},
      {"http://a.test", ".bin"},
      {"http://a.test/notes.txt", ".bin"},    // txt, dat and ini files survive the cleaner
      {"http://a.test/index.dat", ".bin"},
      {"http://a.test/dir.d/file", ".bin"},
      {"http://a.test/x.a/b", ".bin"},
      {"http://a.test/strange.e/../x", ".bin"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(cache::StoreEntry(c.url, "x")) << c.url;
    std::string file;
    ASSERT_EQ(cache::GetCacheFileName(c.url, file), 0u) << c.url;
    EXPECT_EQ(fs::path(file).extension().string(), c.ext) << c.url;
    // The data file always sits directly in the URL cache folder, whatever directories the address
    // names.
    EXPECT_EQ(fs::path(file).parent_path().string() + "/", cache::UrlCacheFolder()) << c.url;
  }
}

TEST_F(BrowserCacheTest, EntriesCarryTheirKindsAndDeletionRemovesBothFiles) {
  ASSERT_TRUE(cache::StoreEntry("http://a.test/page.js", "12345"));
  // Kinds are bit flags, tested with &, so an entry's kind may carry more than one flag.
  ASSERT_TRUE(cache::StoreEntry("Cookie:user@a.test/", "c", cache::kind::Cookie));
  ASSERT_TRUE(cache::StoreEntry("Visited:user@http://a.test/", "h", cache::kind::History));
  auto entries = cache::Entries();
  ASSERT_EQ(entries.size(), 3u);
  int cookies = 0, history = 0;
  for (auto& e : entries) {
    if (e.kind & cache::kind::Cookie) ++cookies;
    if (e.kind & cache::kind::History) ++history;
    if (e.url == "http://a.test/page.js") {
      // The size is the stored body's length: "12345" gives 5.
      EXPECT_EQ(e.size, 5u);
    }
  }
  EXPECT_EQ(cookies, 1);
  EXPECT_EQ(history, 1);

  std::string file;
  ASSERT_EQ(cache::GetCacheFileName("http://a.test/page.js", file), 0u);
  EXPECT_TRUE(cache::DeleteEntry("http://a.test/page.js"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(cache::GetCacheFileName("http://a.test/page.js", file), cache::err::FileNotFound);
  // A second delete of the same address reports false because nothing is left to remove.
  EXPECT_FALSE(cache::DeleteEntry("http://a.test/page.js"));
  EXPECT_EQ(cache::Entries().size(), 2u);
}

TEST_F(BrowserCacheTest, EntryWhoseFileTheCleanerDeletedIsGone) {
  ASSERT_TRUE(cache::StoreEntry("http://a.test/favicon.ico", "x"));
  std::string file;
  ASSERT_EQ(cache::GetCacheFileName("http://a.test/favicon.ico", file), 0u);
  // Removing only the data file, as an outside cleaner would, is enough to make the entry vanish
  // from lookup and from enumeration.
  fs::remove(file);
  std::string again = "unchanged";
  EXPECT_EQ(cache::GetCacheFileName("http://a.test/favicon.ico", again), cache::err::FileNotFound);
  EXPECT_EQ(again, "unchanged");
  EXPECT_TRUE(cache::Entries().empty());
}

TEST_F(BrowserCacheTest, TamperedRecordNeverReachesOutsideTheFolder) {
  // A file outside the cache that a forged record tries to name.
  const std::string outside = root_ + "/keep.ico";
  std::ofstream(outside) << "precious";
  ASSERT_TRUE(cache::StoreEntry("http://a.test/favicon.ico", "x"));
  std::string file;
  ASSERT_EQ(cache::GetCacheFileName("http://a.test/favicon.ico", file), 0u);
  // The record lies beside its data file under the same stem with a .url extension.
  const std::string record = fs::path(file).replace_extension(".url").string();
  // This forged record names a data file that climbs three levels up, toward keep.ico.
  std::ofstream(record, std::ios::trunc) << "corvane-urlcache 1\nhttp://a.test/favicon.ico\n1\n../../../keep.ico\n";
  // Lookup and delete both refuse the record, and the outside file keeps its content.
  EXPECT_EQ(cache::GetCacheFileName("http://a.test/favicon.ico", file), cache::err::FileNotFound);
  EXPECT_FALSE(cache::DeleteEntry("http://a.test/favicon.ico"));
  EXPECT_TRUE(cache::Entries().empty());
  EXPECT_EQ(ReadFile(outside), "precious");
  // A symbolic link in the folder is not followed as a cached file.
  ASSERT_TRUE(cache::StoreEntry("http://b.test/x.png", "y"));
  ASSERT_EQ(cache::GetCacheFileName("http://b.test/x.png", file), 0u);
  fs::remove(file);
  // The data file is swapped for a link to the outside file, so following it would expose or
  // delete keep.ico.
  fs::create_symlink(outside, file);
  EXPECT_EQ(cache::GetCacheFileName("http://b.test/x.png", file), cache::err::FileNotFound);
  // Its result is not checked; only the outside file's survival matters here.
  cache::DeleteEntry("http://b.test/x.png");
  EXPECT_EQ(ReadFile(outside), "precious");
}

TEST_F(BrowserCacheTest, DownloadStoresTheBodyAndFailuresLeaveNoEntry) {
  testhttp::TestHttpServer server([](const testhttp::Request& r) {
    if (r.target == "/favicon.ico") return testhttp::Response::Text(std::string("\0\1ICO", 5), "image/x-icon");
    if (r.target == "/moved.ico") return testhttp::Response::Redirect("/favicon.ico");
    return testhttp::Response::Status(404);
  });
  std::string file;
  // Success returns 0 and fills file with the cached copy, which a later lookup of the same
  // address finds.
  EXPECT_EQ(cache::DownloadToCache(server.BaseUrl() + "/favicon.ico", file), 0);
  EXPECT_EQ(ReadFile(file), std::string("\0\1ICO", 5));
  std::string looked;
  EXPECT_EQ(cache::GetCacheFileName(server.BaseUrl() + "/favicon.ico", looked), 0u);
  EXPECT_EQ(looked, file);
  // The redirect is followed, and the body stored is that of its target.
  EXPECT_EQ(cache::DownloadToCache(server.BaseUrl() + "/moved.ico", file), 0);
  EXPECT_EQ(ReadFile(file), std::string("\0\1ICO", 5));

  // An HTTP error returns its status, here 404, and clears file.
  EXPECT_EQ(cache::DownloadToCache(server.BaseUrl() + "/missing.ico", file), 404);
  EXPECT_TRUE(file.empty());
  testhttp::RefusingPort refused;
  EXPECT_NE(cache::DownloadToCache(refused.BaseUrl() + "/favicon.ico", file), 0);
  EXPECT_TRUE(file.empty());
  // about:blank is no address to download (the tab icons try it anyway).
  EXPECT_NE(cache::DownloadToCache("about:blank/favicon.ico", file), 0);
  // The two successful downloads left one entry each; none of the failures added an entry.
  EXPECT_EQ(cache::Entries().size(), 2u);
}

TEST_F(BrowserCacheTest, WithoutACacheFolderNothingIsStored) {
  ::setenv("XDG_CACHE_HOME", "relative/dir", 1);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::unsetenv("HOME");
  std::string file = "unchanged";
  EXPECT_EQ(cache::CacheFolder(), "");
  EXPECT_FALSE(cache::StoreEntry("http://a.test/favicon.ico", "x"));
  EXPECT_EQ(cache::GetCacheFileName("http://a.test/favicon.ico", file), cache::err::NoCacheFolder);
  EXPECT_EQ(file, "unchanged");
  EXPECT_TRUE(cache::Entries().empty());
  // HOME is restored here because TearDown restores only XDG_CACHE_HOME.
  if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace

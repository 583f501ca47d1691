// The cache cleaner on the headless backend: its layout, the folder pass
// (labels, progress, kept files, outcome boxes, cancel while searching and
// while deleting), the entry pass without a folder, and that nothing outside
// the cache folder is ever deleted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "forms/FrmDeleteCache.h"
#include "headless_fixture.h"
#include "platform/browser_cache.h"
#include "platform/dialogs.h"
#include "platform/headless/fake_progress_bar.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace hl = platform::headless;
namespace cache = platform::cache;
namespace fs = std::filesystem;

namespace {

constexpr const char* kNothingToDo = "您刚刚清除缓存完成，无需再次清理！";

void WriteFile(const fs::path& path, const std::string& bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << bytes;
}

// What the dialog showed whenever the program handled messages during a run.
struct Seen {
  std::string label;
  int32_t position = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
};

class CleanerTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    char tmpl[] = "/tmp/corvane-cleaner-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    if (const char* old = std::getenv("XDG_CACHE_HOME")) saved = old, hadSaved = true;
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    folder = root / "cache" / "corvane";
    fs::create_directories(folder);
    platform::application::SetTitle("Corvane微端");

    game = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmBrowser";
    p.bounds = RectOfSize(100, 50, 1000, 650);
    ASSERT_TRUE(game->CreateForm(p));
    game->Show();
    dlg = std::make_unique<TFFrmDeleteCache>();
    ASSERT_TRUE(dlg->Create(game->Handle()));
    hl::Flush();

    platform::application::SetOnMessage([this](platform::Message& m, bool&) {
      if (!running) return;
      // The deletion's states, while the open dialog shows them.
      Seen now{dlg->lab_text->GetCaption(), dlg->pb1->Position()};
      if (dlg->Visible() && now.label.rfind("正在清除缓存...(", 0) == 0 && (seen.empty() || !(seen.back() == now)))
        seen.push_back(now);
      if (onMessage) onMessage(m);
    });
  }
  void TearDown() override {
    platform::application::SetOnMessage(nullptr);
    dlg.reset();
    game.reset();
    if (hadSaved)
      ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(root);
    HeadlessTest::TearDown();
  }

  // The cache folder with `n` files spread over two sub-folders.
  void MakeFiles(int n) {
    for (int i = 0; i < n; ++i) WriteFile(folder / (i % 3 == 0 ? "webkit" : i % 3 == 1 ? "urlcache/sub" : "") /
                                          ("f" + std::to_string(i) + ".js"));
  }
  size_t FilesLeft() const {
    size_t count = 0;
    for (auto& e : fs::recursive_directory_iterator(folder))
      if (!e.is_directory()) ++count;
    return count;
  }

  void Run() {
    running = true;
    dlg->ShowAndClean();
    hl::Flush();  // the run starts from the queue
    running = false;
  }

  std::vector<hl::ShownMessageBox> Boxes() const { return hl::MessageBoxes(); }
  std::vector<int32_t> Positions() const {
    std::vector<int32_t> out;
    for (auto& s : platform::fakeprogress::History(dlg->pb1->Handle())) out.push_back(s.position);
    return out;
  }

  // Presses the dialog's cancel button the way a player does.
  void ClickCancel() {
    const TRect d = platform::GetWindowRect(dlg->Handle());
    const auto* b = dlg->btn_cancel;
    const int32_t x = d.Left + b->GetLeft() + 10, y = d.Top + b->GetTop() + 10;
    hl::MouseMove(x, y);
    hl::Click(hl::Button::Left, x, y);
  }

  fs::path root, folder;
  std::string saved;
  bool hadSaved = false;
  std::unique_ptr<platform::Form> game;
  std::unique_ptr<TFFrmDeleteCache> dlg;
  bool running = false;
  std::vector<Seen> seen;
  std::function<void(platform::Message&)> onMessage;
};

TEST_F(CleanerTest, DialogLayoutCentresOnTheGameWindow) {
  EXPECT_FALSE(dlg->Visible());
  EXPECT_EQ(platform::GetOwner(dlg->Handle()), game->Handle());
  dlg->Show();
  EXPECT_EQ(platform::GetWindowRect(dlg->Handle()), RectOfSize(100 + (1000 - 343) / 2, 50 + (650 - 126) / 2, 343, 126));
  EXPECT_EQ(dlg->img_frmback->GetBoundsRect(), RectOfSize(0, 0, 343, 126));
  EXPECT_EQ(dlg->img_frmback->GetDrawStyle(), EnumGrid);
  EXPECT_EQ(dlg->img_frmback->GetGridRect(), (TRect{3, 31, 281, 45}));
  EXPECT_EQ(dlg->btn_close->GetBoundsRect(), RectOfSize(315, 2, 20, 23));
  EXPECT_EQ(dlg->btn_close->GetTipText(), "点击取消/关闭");
  EXPECT_EQ(dlg->btn_cancel->GetBoundsRect(), RectOfSize(255, 93, 73, 23));
  EXPECT_EQ(dlg->btn_cancel->GetCaption(), "取消");
  EXPECT_EQ(dlg->lab_text->GetLeft(), 15);
  EXPECT_EQ(dlg->lab_text->GetTop(), 40);
  EXPECT_EQ(dlg->lab_text->GetCaption(), "正在清除缓存......");
  ASSERT_GT(dlg->lab_text->GetHeight(), 0);
  EXPECT_EQ(dlg->pb1->Bounds(), RectOfSize(15, 40 + dlg->lab_text->GetHeight() + 8, 313, 15));
  EXPECT_EQ(platform::GetParent(dlg->pb1->Handle()), dlg->Handle());

  // The background drags the dialog: a release, then the system move.
  std::vector<std::pair<uint32_t, platform::WParam>> posted;
  platform::application::SetOnMessage([&](platform::Message& m, bool&) {
    if (m.hwnd == dlg->Handle() && (m.message == wm::LButtonUp || m.message == wm::SysCommand))
      posted.emplace_back(m.message, m.wParam);
  });
  const TRect d = platform::GetWindowRect(dlg->Handle());
  hl::MouseDown(hl::Button::Left, d.Left + 100, d.Top + 10);
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, wm::LButtonUp);
  EXPECT_EQ(posted[1], std::make_pair(wm::SysCommand, platform::WParam{0xF012}));
}

// 45 files: the label at files 1, 21 and 41, then 45/45; the bar at the
// truncated share of (i + 1) / (N - 1); the final box counts every file.
TEST_F(CleanerTest, FortyFiveFilesShowTheirProgressAndAreAllDeleted) {
  MakeFiles(45);
  const uint64_t clears = cache::EngineCacheClears();
  Run();
  EXPECT_EQ((std::vector<Seen>(seen.begin(), seen.end())),
            (std::vector<Seen>{{"正在清除缓存...(1/45)", 2}, {"正在清除缓存...(21/45)", 47}, {"正在清除缓存...(41/45)", 93}}));
  EXPECT_EQ(dlg->lab_text->GetCaption(), "正在清除缓存...(45/45)");
  EXPECT_EQ(dlg->pb1->Position(), 100);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "清除缓存完成，您本次共清除：45条！");
  EXPECT_EQ(boxes[0].caption, "系统提示");
  EXPECT_EQ(boxes[0].flags, mb::Ok | mb::IconInformation);
  EXPECT_EQ(boxes[0].owner, dlg->Handle());
  EXPECT_FALSE(dlg->Visible());
  EXPECT_EQ(FilesLeft(), 0u);
  EXPECT_TRUE(fs::is_directory(folder / "urlcache" / "sub"));  // folders stay
  EXPECT_EQ(cache::EngineCacheClears(), clears + 1);
  EXPECT_GE(platform::fakeprogress::PaintCount(dlg->pb1->Handle()), 3u);
}

TEST_F(CleanerTest, ProgressPositionsAreTheTruncatedShareOfTheFiles) {
  struct Case {
    int files;
    std::vector<int32_t> positions;  // after the initial 0
  } cases[] = {
      {1, {100}},           // one file: full at once
      {21, {5, 105, 100}},  // past the maximum for the last group, shown full
      {45, {2, 47, 93, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    fs::remove_all(folder);
    MakeFiles(c.files);
    platform::fakeprogress::Clear();
    dlg->pb1->SetPosition(0);
    platform::fakeprogress::Clear();
    Run();
    EXPECT_EQ(Positions(), c.positions);
    EXPECT_EQ(Boxes().back().text, "清除缓存完成，您本次共清除：" + std::to_string(c.files) + "条！");
    EXPECT_EQ(FilesLeft(), 0u);
  }
  EXPECT_DOUBLE_EQ(dlg->pb1->Fraction(), 1.0);
  dlg->pb1->SetPosition(105);
  EXPECT_DOUBLE_EQ(dlg->pb1->Fraction(), 1.0);
}

TEST_F(CleanerTest, IndexAndSettingsFilesStayButCount) {
  for (const char* name : {"index.dat", "Desktop.INI", "notes.TxT", "page.html", "pic.png", "noext"})
    WriteFile(folder / "webkit" / name);
  Run();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "清除缓存完成，您本次共清除：6条！");
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(folder / "webkit")) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"index.dat", "Desktop.INI", "notes.TxT"}));
}

TEST_F(CleanerTest, NothingToCleanSaysSoAndDeletesNothing) {
  struct Case {
    const char* what;
    bool folderExists;
  } cases[] = {{"empty folder", true}, {"folder not made yet", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    if (c.folderExists) fs::create_directories(folder / "webkit");
    const size_t before = Boxes().size();
    const uint64_t clears = cache::EngineCacheClears();
    Run();
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_EQ(Boxes().back().text, kNothingToDo);
    EXPECT_EQ(Boxes().back().flags, mb::Ok | mb::IconInformation);
    EXPECT_EQ(dlg->lab_text->GetCaption(), "搜索缓存完成，共0条");
    EXPECT_FALSE(dlg->Visible());
    EXPECT_EQ(cache::EngineCacheClears(), clears);
    EXPECT_EQ(fs::exists(folder / "webkit"), c.folderExists);
  }
}

TEST_F(CleanerTest, CancelDuringDeletionStopsWithoutABoxAndKeepsWhatWent) {
  MakeFiles(45);
  bool clicked = false;
  onMessage = [&](platform::Message&) {
    if (!clicked && dlg->lab_text->GetCaption() == "正在清除缓存...(21/45)") {
      clicked = true;
      ClickCancel();
    }
  };
  const uint64_t clears = cache::EngineCacheClears();
  Run();
  EXPECT_TRUE(dlg->Cancelled);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_TRUE(Boxes().empty());
  // Files 1 to 21 went (the 21st right after the cancel was seen), the rest stay.
  EXPECT_EQ(FilesLeft(), 45u - 21u);
  // What went must not be served from the engine's memory either.
  EXPECT_EQ(cache::EngineCacheClears(), clears + 1);

  // The next run starts afresh and finishes.
  onMessage = nullptr;
  Run();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "清除缓存完成，您本次共清除：24条！");
  EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(CleanerTest, CancelDuringTheSearchDeletesNothing) {
  MakeFiles(450);
  // The first messages handled during a run are those of the search.
  bool clicked = false;
  onMessage = [&](platform::Message&) {
    if (!clicked && dlg->lab_text->GetCaption() == "正在搜索缓存文件...") {
      clicked = true;
      ClickCancel();
    }
  };
  platform::PostMessage(game->Handle(), wm::User + 7, 0, 0);  // something to handle while searching
  Run();
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(FilesLeft(), 450u);
  // It stopped early: fewer files found than there are.
  const std::string label = dlg->lab_text->GetCaption();
  EXPECT_EQ(label.rfind("搜索缓存完成，共", 0), 0u) << label;
  EXPECT_NE(label, "搜索缓存完成，共450条");
}

TEST_F(CleanerTest, WithoutACacheFolderTheEntryPassKeepsLoginsAndHistory) {
  ASSERT_TRUE(cache::StoreEntry("http://game.test/a.js", "A"));
  ASSERT_TRUE(cache::StoreEntry("http://game.test/b.png", "B"));
  ASSERT_TRUE(cache::StoreEntry("http://game.test/c.css", "C"));
  ASSERT_TRUE(cache::StoreEntry("http://game.test/login", "session=1", cache::kind::Cookie));
  ASSERT_TRUE(cache::StoreEntry("http://game.test/visited", "", cache::kind::History));
  dlg->CacheFolderSource = [] { return std::string(" \t "); };  // no readable setting
  Run();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "清除缓存完成，共清除：3条！");
  EXPECT_EQ(Boxes()[0].caption, "Corvane微端");
  EXPECT_EQ(Boxes()[0].flags, mb::Ok);
  EXPECT_EQ(dlg->lab_text->GetCaption(), "正在搜索缓存文件...");  // unchanged by this pass
  EXPECT_EQ(dlg->pb1->Max(), 3);
  EXPECT_EQ(dlg->pb1->Position(), 3);
  std::set<std::string> left;
  for (auto& e : cache::Entries()) left.insert(e.url);
  EXPECT_EQ(left, (std::set<std::string>{"http://game.test/login", "http://game.test/visited"}));
  EXPECT_FALSE(dlg->Visible());
}

// A link inside the cache folder is deleted as a link; whatever it points at
// outside stays whole.
TEST_F(CleanerTest, LinksOutOfTheCacheFolderAreNeverFollowed) {
  const fs::path outside = root / "documents";
  WriteFile(outside / "save1.txt");
  WriteFile(outside / "deep" / "save2.sav");
  WriteFile(outside / "photo.jpg");
  WriteFile(folder / "webkit" / "real.js");
  fs::create_directory_symlink(outside, folder / "webkit" / "linked-folder");
  fs::create_symlink(outside / "photo.jpg", folder / "photo-link.jpg");
  Run();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "清除缓存完成，您本次共清除：3条！");  // the file and the two links
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "webkit" / "linked-folder")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "photo-link.jpg")));
  EXPECT_FALSE(fs::exists(folder / "webkit" / "real.js"));
  for (const char* f : {"save1.txt", "deep/save2.sav", "photo.jpg"}) EXPECT_TRUE(fs::exists(outside / f)) << f;
}

// A folder swapped for a link between the search and the deletion is not
// followed, and paths that lead out of the folder are refused.
TEST_F(CleanerTest, DeleterStaysInsideTheCacheFolder) {
  const fs::path outside = root / "documents";
  WriteFile(outside / "a.js");
  WriteFile(folder / "webkit" / "a.js");
  const auto files = dlg->CollectCacheFiles(folder.string() + "/", "*.*");
  ASSERT_EQ(files, std::vector<std::string>{(folder / "webkit" / "a.js").string()});
  fs::rename(folder / "webkit", root / "moved");
  fs::create_directory_symlink(outside, folder / "webkit");

  fs::create_directories(folder / "realdir");
  cache::CacheFileDeleter deleter;
  EXPECT_FALSE(deleter.Delete(files[0]));
  EXPECT_TRUE(fs::exists(outside / "a.js"));
  const std::string base = folder.string() + "/";
  for (const std::string& path : {base + "../outside.js", base + "webkit/../../x", root.string() + "/documents/a.js",
                                  base, base + "realdir", base + "/a.js"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(deleter.Delete(path));
  }
  EXPECT_TRUE(fs::exists(outside / "a.js"));
  WriteFile(folder / "plain.js");
  EXPECT_TRUE(deleter.Delete(base + "plain.js"));
  EXPECT_FALSE(fs::exists(folder / "plain.js"));
}

TEST_F(CleanerTest, CollectingListsEveryFileDepthFirst) {
  WriteFile(folder / "a" / "b" / "c" / "deep.js");
  WriteFile(folder / "a" / "mid.js");
  WriteFile(folder / "top.js");
  fs::create_directories(folder / "empty");
  auto files = dlg->CollectCacheFiles(folder.string(), "*.*");  // without the trailing slash
  const std::string base = folder.string() + "/";
  std::set<std::string> got(files.begin(), files.end());
  EXPECT_EQ(got, (std::set<std::string>{base + "a/b/c/deep.js", base + "a/mid.js", base + "top.js"}));
  EXPECT_EQ(files.size(), 3u);
  // Depth first: the files of folder a (its sub-folders included) come in one run.
  const auto inA = [&](const std::string& f) { return f.rfind(base + "a/", 0) == 0; };
  const auto first = std::find_if(files.begin(), files.end(), inA);
  EXPECT_TRUE(std::all_of(first, first + 2, inA));
}

}  // namespace

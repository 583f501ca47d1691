/*
 * Runs the cache-cleaning dialog from showing to closing. FormCreate builds the skinned controls
 * and places the progress bar under the label. ShowAndClean shows the dialog and posts
 * kStartMessage, and WndProc starts StartCleaning only if the dialog is still visible.
 * StartCleaning either collects the cache folder's files through the recursive Collect and deletes
 * them, or, with no folder, falls back to CleanCacheEntries. Each loop pumps messages at fixed
 * intervals, which lets the close and cancel buttons set Cancelled. running_ keeps a pumped
 * message from starting a second run.
 */
#include "forms/FrmDeleteCache.h"

#include <algorithm>
#include <cctype>

#include "app/helpers.h"
#include "app/skin.h"
#include "platform/dialogs.h"
#include "platform/ascii.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace {

constexpr int32_t kWidth = 343;
constexpr int32_t kHeight = 126;
// The progress bar's designed box; only its place changes at creation.
constexpr TRect kProgressDesigned{8, 66, 8 + 313, 66 + 15};
constexpr const char* kCaption = "系统提示";
// Posted to the dialog by ShowAndClean: start the run.
constexpr uint32_t kStartMessage = wm::User + 0x51;


// Files a cleaning leaves alone: index and settings files (index.dat,
// desktop.ini) and texts, by their extension in any letter case.
bool IsKept(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "a.b/c" has no extension and is not
  // kept, while "x/Index.DAT" gives "dat" and is kept.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = ascii::Lower(path.substr(dot + 1));
  return ext == "txt" || ext == "dat" || ext == "ini";
}

// The percentage shown while deleting file i of n: the share of i + 1 in
// n - 1, truncated. The last group passes 100; the bar shows that full.
int32_t PercentAt(size_t i, size_t n) {
  // A single file gets a full bar at once. n is never 0 here, because StartCleaning returns before
  // its loop when nothing was found.
  if (n == 1) return 100;
  // In double precision, so 21 files give 105 at the 21st (not 104).
  const double share = static_cast<double>(i + 1) / static_cast<double>(n - 1);
  // For example, i = 0 with n = 3 gives 1 / 2, so 50.
  return static_cast<int32_t>(share * 100);
}

}  // namespace

TFFrmDeleteCache::TFFrmDeleteCache() { OnCreate = [this] { FormCreate(); }; }

// The container owns the elements behind the raw pointers, so those pointers are dangling once it
// is reset.
TFFrmDeleteCache::~TFFrmDeleteCache() {
  pb1.reset();
  UIcontainer.reset();
}

bool TFFrmDeleteCache::Create(platform::Hwnd owner) {
  // Kept for CenterOnOwner.
  owner_ = owner;
  platform::CreateParams p;
  p.className = "TFFrmDeleteCache";
  p.owner = owner;
  p.style = platform::style::ToolWindow;
  p.bounds = RectOfSize(0, 0, kWidth, kHeight);
  return CreateForm(p);
}

void TFFrmDeleteCache::FormCreate() {
  // Made at its designed box; it is moved under the label further down, once the label exists.
  pb1 = platform::ProgressBar::Create(Handle(), kProgressDesigned);

  UIcontainer = TstdUIContainer::Create(this);
  UIcontainer->SetName("UIcontainer");
  UIcontainer->SetBackColor(0xFFFFFFFF);
  UIcontainer->Attach(Handle(), TRect{0, 0, kWidth, kHeight});

  const app::SharedSkinObjects& skin = app::SharedSkin();
  auto background = skin.DialogBackground ? skin.DialogBackground : app::LoadSkinImage("img_pub_frmback");
  if (background && UIcontainer->AddImage(img_frmback, background, "img_frmback", 0, 0, kWidth, kHeight, false)) {
    img_frmback->SetDrawStyle(EnumGrid);
    img_frmback->SetGridRect(skin.DialogGridRect);
  }
  if (UIcontainer->AddButton(btn_close, app::LoadSkinImage("btn_pub_close"), "btn_close", 0, 0, -1, -1, false)) {
    // The close button sits 8 px from the right edge and 2 px from the top. A button 20 px wide
    // lands at x = 343 - 20 - 8 = 315.
    btn_close->Move(kWidth - btn_close->GetWidth() - 8, 2, -1, -1, false);
    btn_close->SetTipText("点击取消/关闭");
  }
  if (UIcontainer->AddLabel(lab_text, "lab_text", "正在清除缓存......", 0, 0, -1, -1, false))
    lab_text->Move(15, 40, -1, -1, true);
  if (UIcontainer->AddButton(btn_cancel, app::LoadSkinImage("btn_pub_normal"), "btn_cancel", 0, 0, -1, -1,
                             false)) {
    // The cancel button goes to the bottom-right corner, 15 px in from the right and 10 px up from
    // the bottom.
    btn_cancel->Move(kWidth - btn_cancel->GetWidth() - 15, kHeight - btn_cancel->GetHeight() - 10, -1, -1, false);
    btn_cancel->SetCaption("取消");
  }
  // The bar keeps its designed 313×15 size and sits 8 px below the label. Without the label it
  // stays at its designed box.
  if (pb1 && lab_text)
    pb1->SetBounds(lab_text->GetLeft(), lab_text->GetTop() + lab_text->GetHeight() + 8,
                   kProgressDesigned.Width(), kProgressDesigned.Height());
  UIcontainer->Redraw();

  UIcontainer->SetOnClick([this](TstdUIBase* Sender, const std::string& ctlName) { UIcontainerClick(Sender, ctlName); });
  UIcontainer->SetOnMouseDown([this](TstdUIBase* Sender, const std::string&, TMouseButton, TShiftState, int32_t,
                                     int32_t) { UIcontainerMouseDown(Sender); });
}

void TFFrmDeleteCache::UIcontainerClick(TstdUIBase* Sender, const std::string&) {
  // Both buttons close the dialog at once. A running loop notices Cancelled after its next message
  // pump.
  if (Sender != nullptr && (Sender == btn_close || Sender == btn_cancel)) {
    Cancelled = true;
    Close();
  }
}

void TFFrmDeleteCache::UIcontainerMouseDown(TstdUIBase* Sender) {
  // Only a press on the background picture drags the window. Presses on buttons and the label are
  // ignored here.
  if (Sender == nullptr || Sender != img_frmback) return;
  // The release frees the container's capture; then the window manager drags.
  platform::PostMessage(Handle(), wm::LButtonUp, 0, 0);
  platform::PostMessage(Handle(), wm::SysCommand, syscmd::DragMove, 0);
}

void TFFrmDeleteCache::CenterOnOwner() {
  const TRect me = platform::GetWindowRect(Handle());
  if (!platform::IsWindow(owner_)) return;
  const TRect o = platform::GetWindowRect(owner_);
  // Integer halves, so an owner at (100, 100) sized 800×600 puts the 343×126 dialog at x = 100 +
  // 457 / 2 = 328 and y = 100 + 474 / 2 = 337.
  int32_t x = o.Left + (o.Width() - me.Width()) / 2;
  int32_t y = o.Top + (o.Height() - me.Height()) / 2;
  // Kept on the screen, as the framework does for an owner partly off it.
  const TRect work = platform::GetWorkArea();
  // The left and top edges are applied last, so they win when the dialog is larger than the work
  // area.
  x = std::max(work.Left, std::min(x, work.Right - me.Width()));
  y = std::max(work.Top, std::min(y, work.Bottom - me.Height()));
  platform::MoveWindow(Handle(), x, y, me.Width(), me.Height());
}

platform::LResult TFFrmDeleteCache::WndProc(uint32_t msg, platform::WParam w, platform::LParam l) {
  // A wParam of 1 means the window is being shown, so the dialog is centred each time it appears.
  if (msg == wm::ShowWindow && w == 1) CenterOnOwner();
  if (msg == kStartMessage) {
    // Not when the dialog was cancelled before its run came round.
    if (Visible()) StartCleaning();
    return 0;
  }
  return Form::WndProc(msg, w, l);
}

void TFFrmDeleteCache::ShowAndClean() {
  // A pumped menu message during a run cannot start a second one.
  if (Visible() || running_) return;
  Show();
  platform::PostMessage(Handle(), kStartMessage, 0, 0);
}

void TFFrmDeleteCache::SetStatus(const std::string& text) {
  if (!lab_text) return;
  lab_text->SetCaption(text);
  lab_text->Refresh();
}

void TFFrmDeleteCache::StartCleaning() {
  if (running_) return;
  running_ = true;
  // running_ is reset on every return below, including the early returns for cancelling and the
  // entries path.
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{running_};

  Cancelled = false;
  SetStatus("正在搜索缓存文件...");
  const std::string folder = CacheFolderSource ? CacheFolderSource() : app::GetIECacheFolder();
  // A folder that is blank after trimming counts as unknown.
  if (ascii::Trim(folder, ascii::kControlAndSpace).empty()) {
    CleanCacheEntries();
    return;
  }
  const std::vector<std::string> files = CollectCacheFiles(folder, "*.*");
  const size_t n = files.size();
  const std::string total = std::to_string(n);
  // Positions below are percentages from PercentAt, not file indexes.
  if (pb1) pb1->SetMax(100);
  SetStatus("搜索缓存完成，共" + total + "条");
  if (n == 0) {
    platform::MessageBox(Handle(), "您刚刚清除缓存完成，无需再次清理！", kCaption, mb::Ok | mb::IconInformation);
    Close();
    return;
  }

  platform::cache::CacheFileDeleter deleter;
  bool deletedAny = false;
  // Status and bar are updated, and messages pumped, at i = 0, 20, 40, …. The label counts from 1,
  // so 45 files show 1/45, 21/45 and 41/45.
  for (size_t i = 0; i < n; ++i) {
    if (Cancelled) {
      // Whatever went already must not be served from the engine's memory.
      if (deletedAny) platform::cache::ClearEngineCaches();
      return;
    }
    if (i % 20 == 0) {
      SetStatus("正在清除缓存...(" + std::to_string(i + 1) + "/" + total + ")");
      if (pb1) pb1->SetPosition(PercentAt(i, n));
      platform::application::ProcessMessages();
    }
    // Kept files are skipped but still count toward the total that is reported.
    if (IsKept(files[i])) continue;
    try {
      if (deleter.Delete(files[i])) deletedAny = true;
    } catch (...) {
      // A file that cannot go stays; it still counts.
    }
  }
  SetStatus("正在清除缓存...(" + total + "/" + total + ")");
  if (pb1) pb1->SetPosition(pb1->Max());
  platform::cache::ClearEngineCaches();
  // The reported count is every file found, whether it was deleted, kept or failed.
  platform::MessageBox(Handle(), "清除缓存完成，您本次共清除：" + total + "条！", kCaption,
                       mb::Ok | mb::IconInformation);
  Close();
}

std::vector<std::string> TFFrmDeleteCache::CollectCacheFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> out;
  // Reset per search, so the pump in Collect runs every 100 items across the whole tree.
  searchCount_ = 0;
  // A trailing slash is added only when missing: "c/cache" becomes "c/cache/". An empty folder
  // name stays empty.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  platform::cache::FolderSearch search(base, pattern);
  Collect(search, base, pattern, out);
  return out;
}

void TFFrmDeleteCache::Collect(platform::cache::FolderSearch& search, const std::string& base,
                               const std::string& pattern, std::vector<std::string>& out) {
  platform::cache::FolderItem item;
  // On cancel, the search stops and returns the paths collected so far.
  while (!Cancelled && search.Next(item)) {
    if (++searchCount_ % 100 == 0) platform::application::ProcessMessages();
    if (item.name == "." || item.name == "..") continue;
    if (item.directory) {
      // Opened through this search, so a link put in its place is not followed.
      platform::cache::FolderSearch sub(search, item.name, pattern);
      Collect(sub, base + item.name + "/", pattern, out);
    } else {
      out.push_back(base + item.name);
    }
  }
  // Reached on cancel as well as at the end, so each search, nested ones included, is closed.
  search.Close();
}

void TFFrmDeleteCache::CleanCacheEntries() {
  namespace cache = platform::cache;
  if (pb1) pb1->SetPosition(0);
  Cancelled = false;
  std::vector<std::string> urls;
  for (const cache::Entry& e : cache::Entries()) {
    // Logins and history are not cache.
    if (e.kind & (cache::kind::Cookie | cache::kind::History)) continue;
    if (Cancelled) return;
    urls.push_back(e.url);
    // Messages are pumped every 100 collected URLs, so a click on cancel can arrive while entries
    // are listed.
    if (urls.size() % 100 == 0) platform::application::ProcessMessages();
  }
  // Here the bar's scale is the URL count and positions are indexes. With no URLs, the maximum is
  // left as it was.
  if (!urls.empty() && pb1) pb1->SetMax(static_cast<int32_t>(urls.size()));
  bool deletedAny = false;
  for (size_t i = 0; i < urls.size(); ++i) {
    if (Cancelled) {
      if (deletedAny) cache::ClearEngineCaches();
      return;
    }
    if (cache::DeleteEntry(urls[i])) deletedAny = true;
    // Pumped and drawn at i = 0, 10, 20, …. The bar reaches Max only after the loop finishes.
    if (i % 10 == 0) {
      platform::application::ProcessMessages();
      if (pb1) pb1->SetPosition(static_cast<int32_t>(i));
    }
  }
  if (pb1) pb1->SetPosition(pb1->Max());
  cache::ClearEngineCaches();
  platform::MessageBox(Handle(), "清除缓存完成，共清除：" + std::to_string(urls.size()) + "条！",
                       platform::application::Title(), mb::Ok);
  Close();
}

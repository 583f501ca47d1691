#pragma once
// The cache cleaner: a small dialog over the game window that deletes every
// file under the browser-cache folder at once, showing its progress, and
// reports how many files it found; without a known folder it deletes the
// browser cache's own entries instead. Everything runs on the user-interface
// thread: the loops let the framework handle pending messages at fixed
// intervals, so the dialog stays responsive and its buttons can cancel.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser_cache.h"
#include "platform/framework.h"
#include "platform/progress_bar.h"
#include "ui/stdUIContainer.h"

class TstdUIimage;
class TstdUIbutton;
class TstdUIlabel;

class TFFrmDeleteCache : public platform::Form {
 public:
  TFFrmDeleteCache();
  ~TFFrmDeleteCache() override;

  // Creates the hidden dialog owned by the game window `owner`; it shows
  // centred on its owner.
  bool Create(platform::Hwnd owner);

  // What the "清除缓存" menu item does: unless the dialog is already showing
  // (a run is going on), show it and clean. The run starts from the message
  // queue, once the caller (the menu and the button it dropped from) is done
  // and drawn as released.
  void ShowAndClean();

  // The whole run: search the cache folder, delete what it holds, report.
  void StartCleaning();
  // The run without a cache folder: the browser cache's own entries.
  void CleanCacheEntries();
  // The file paths of a folder tree, depth first.
  std::vector<std::string> CollectCacheFiles(const std::string& folder, const std::string& pattern);

  // Set by the close and cancel buttons; every loop checks it before each item.
  bool Cancelled = false;

  // Where the cache folder comes from (app::GetIECacheFolder unless set).
  std::function<std::string()> CacheFolderSource;

  // The dialog's parts (the container owns the elements).
  std::shared_ptr<TstdUIContainer> UIcontainer;
  TstdUIimage* img_frmback = nullptr;
  TstdUIbutton* btn_close = nullptr;
  TstdUIlabel* lab_text = nullptr;
  TstdUIbutton* btn_cancel = nullptr;
  std::unique_ptr<platform::ProgressBar> pb1;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void FormCreate();
  void UIcontainerClick(TstdUIBase* Sender, const std::string& ctlName);
  void UIcontainerMouseDown(TstdUIBase* Sender);
  void SetStatus(const std::string& text);
  void Collect(platform::cache::FolderSearch& search, const std::string& base, const std::string& pattern,
               std::vector<std::string>& out);
  void CenterOnOwner();

  platform::Hwnd owner_ = 0;
  bool running_ = false;
  uint64_t searchCount_ = 0;
};

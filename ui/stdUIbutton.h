#pragma once
// The push button: paints itself from a horizontal strip of frames (normal,
// hover, pressed, disabled), cross-fades between the normal and the hover
// frame on a 50 ms timer of the owner form, can carry a centred caption and a
// tooltip, and raises the container's mouse events while it is enabled.
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/stdUItooltip.h"
#include "ui/stdUItype.h"

class TstdUIbutton final : public TstdUIBase {
 public:
  explicit TstdUIbutton(const IstdUIContainerPtr& container);
  ~TstdUIbutton() override;

  // Position and size are plain fields of the record.
  int32_t GetTop() const override { return Params_.Top; }
  void SetTop(int32_t v) override { Params_.Top = v; }
  int32_t GetLeft() const override { return Params_.Left; }
  void SetLeft(int32_t v) override { Params_.Left = v; }
  int32_t GetWidth() const override { return Params_.Width; }
  void SetWidth(int32_t v) override { Params_.Width = v; }
  int32_t GetHeight() const override { return Params_.height; }
  void SetHeight(int32_t v) override { Params_.height = v; }
  bool GetVisible() const override { return Params_.Visible; }
  void SetVisible(bool v) override { Params_.Visible = v; }
  TImagePtr GetImage() const override { return Params_.Image; }
  void SetImage(TImagePtr image) override { Params_.Image = std::move(image); }
  TGraphicsPtr GetGraphics() const override;
  bool GetShowTip() const override { return Params_.ShowTip; }
  // Stores only: the next SetTipText builds the tooltip.
  void SetShowTip(bool on) override { Params_.ShowTip = on; }
  std::string GetTipText() const override { return Params_.TipText; }
  void SetTipText(const std::string& text) override;
  TRect GetBoundsRect() const override;
  uint8_t GetKind() const override { return uikind::Button; }
  bool CursorInBounds() const override;
  std::string GetName() const override { return Params_.Name; }
  void SetName(const std::string& name) override { Params_.Name = name; }
  void Redraw() override;
  void RectRedraw(const TRect& destRect) override;
  void Refresh() override;
  void RectRefresh(const TRect& rect) override;
  void EventMouseMsg(TWMMouse& pMouse) override;
  void Move(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight, bool bRefresh) override;
  bool IsMouseOver() const override;

  const TstdUIbuttonParams& GetParams() const { return Params_; }
  // Copies the record in; nothing is rebuilt or repainted.
  void SetParams(const TstdUIbuttonParams& params) { Params_ = params; }
  int32_t GetPicNum() const { return Params_.PicNum; }
  void SetPicNum(int32_t v) { Params_.PicNum = v; }
  bool GetEnabled() const { return Params_.Enabled; }
  void SetEnabled(bool v) { Params_.Enabled = v; }
  bool GetUseCache() const { return Params_.UseCache; }
  void SetUseCache(bool v) { Params_.UseCache = v; }
  int32_t GetLeaveCacheNum() const { return Params_.LeaveCacheNum; }
  void SetLeaveCacheNum(int32_t v);
  int32_t GetEnterCacheNum() const { return Params_.EnterCacheNum; }
  void SetEnterCacheNum(int32_t v);
  int32_t GetInterval() const { return Params_.Interval; }
  void SetInterval(int32_t v);
  int32_t GetTag() const { return Tag_; }
  void SetTag(int32_t tag) { Tag_ = tag; }
  std::string GetCaption() const { return Params_.Caption; }
  void SetCaption(const std::string& caption);
  std::string GetFontName() const { return Params_.FontName; }
  void SetFontName(const std::string& v);
  long double GetFontSize() const { return Params_.FontSize; }
  void SetFontSize(long double v);
  int32_t GetFontStyle() const { return Params_.FontStyle; }
  void SetFontStyle(int32_t v);
  uint32_t GetFontColor() const { return Params_.FontColor; }
  void SetFontColor(uint32_t v);
  int32_t GetTextRenderingHint() const { return Params_.TextRenderingHint; }
  void SetTextRenderingHint(int32_t v) { Params_.TextRenderingHint = v; }

  // Frame k of the strip: (FrameEdge(k), 0, FrameEdge(k + 1), image height).
  TRect FrameRect(int32_t k) const;
  int32_t FrameEdge(int32_t k) const;

  // One animation step; the timer calls it every Interval ms.
  void Tick();

  // For tests.
  const TstdUItooltip* Tooltip() const { return Tooltip_.get(); }
  bool TimerRunning() const { return AnimTimer_ && AnimTimer_->Enabled(); }

 private:
  void BuildFont();
  void SetFadeAlpha(float alpha);
  void DrawFrame(platform::gfx::Graphics& g, const TRect& D, const TRect& S,
                 const platform::gfx::ImageAttributes* attributes);
  void DrawCaption(platform::gfx::Graphics& g);
  void StartTimer();
  void StopTimer();

  TstdUIbuttonParams Params_;
  std::weak_ptr<IstdUIContainer> Container_;
  std::unique_ptr<platform::FormTimer> AnimTimer_;
  uint32_t EnterTime_ = 0;
  std::unique_ptr<TstdUItooltip> Tooltip_;
  platform::gfx::ImageAttributes FadeAttributes_;
  TClickTimer Click_;
  int32_t Tag_ = 0;
};

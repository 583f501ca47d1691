#pragma once
// The label: one text rendered once into a bitmap of its own, sized to fit
// the text (wrapped inside MaxWidth), and painted from that bitmap whenever
// the container repaints. Raises move, press, release, click and
// double-click; no enter, leave or tooltip.
#include <memory>
#include <string>

#include "ui/stdUItype.h"

class TstdUIlabel final : public TstdUIBase {
 public:
  explicit TstdUIlabel(const IstdUIContainerPtr& container);
  ~TstdUIlabel() override;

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
  TRect GetBoundsRect() const override;
  uint8_t GetKind() const override { return uikind::Label; }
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

  const TstdUILabelParams& GetParams() const { return Params_; }
  void SetParams(const TstdUILabelParams& params) { Params_ = params; }
  std::string GetCaption() const { return Params_.Caption; }
  // Renders the text and repaints the old and the new extent.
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
  void SetTextRenderingHint(int32_t v);
  int32_t GetMaxWidth() const { return Params_.MaxWidth; }
  void SetMaxWidth(int32_t v) { Params_.MaxWidth = v; }
  int32_t GetMaxHeight() const { return Params_.MaxHeight; }
  void SetMaxHeight(int32_t v) { Params_.MaxHeight = v; }
  int32_t GetTag() const { return Tag_; }
  void SetTag(int32_t tag) { Tag_ = tag; }

 private:
  void BuildFont();
  void Render();

  TstdUILabelParams Params_;
  std::weak_ptr<IstdUIContainer> Container_;
  TClickTimer Click_;
  int32_t Tag_ = 0;
};

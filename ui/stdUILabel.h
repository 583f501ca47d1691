#pragma once
// The label: one text rendered once into a bitmap of its own, sized to fit
// the text (wrapped inside MaxWidth), and painted from that bitmap whenever
// the container repaints. Raises move, press, release, click and
// double-click; no enter, leave or tooltip.
#include <memory>
#include <string>

#include "ui/placed_element.h"
#include "ui/stdUItype.h"

class TstdUIlabel final : public PlacedElement<TstdUILabelParams> {
 public:
  explicit TstdUIlabel(const IstdUIContainerPtr& container);
  ~TstdUIlabel() override;

  uint8_t GetKind() const override { return uikind::Label; }
  void Redraw() override;
  void RectRedraw(const TRect& destRect) override;
  void EventMouseMsg(TWMMouse& pMouse) override;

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

  ClickTimer Click_;
  int32_t Tag_ = 0;
};

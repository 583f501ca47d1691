#pragma once
// What the placed element kinds (image, button, label, graphics surface) do
// alike: they keep their box, visibility, name and picture in their own state
// record and reach their container through a weak reference. TParams is the
// kind's record; it has Handle, Name, Image, Left, Top, Width, height and
// Visible fields. A kind overrides any slot in which it differs.
#include <memory>
#include <string>

#include "ui/geometry.h"
#include "ui/stdUItype.h"

template <class TParams>
class PlacedElement : public TstdUIBase {
 public:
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
  ImagePtr GetImage() const override { return Params_.Image; }
  void SetImage(ImagePtr image) override { Params_.Image = std::move(image); }
  // The container's drawing surface.
  GraphicsPtr GetGraphics() const override { return ContainerGraphics(); }
  TRect GetBoundsRect() const override {
    return BoundsOf(Params_.Left, Params_.Top, Params_.Width, Params_.height);
  }
  bool CursorInBounds() const override {
    auto c = Container_.lock();
    TPoint p;
    return c && CursorInContainer(*c, p) && GetBoundsRect().Contains(p);
  }
  std::string GetName() const override { return Params_.Name; }
  void SetName(const std::string& name) override { Params_.Name = name; }
  void Refresh() override {
    if (auto c = Container_.lock()) c->RectUpdate(GetBoundsRect());
  }
  void RectRefresh(const TRect& rect) override {
    if (auto c = Container_.lock()) c->RectUpdate(rect);
  }
  // -1 keeps a value; with bRefresh the old and the new box are repainted.
  void Move(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight, bool bRefresh) override {
    const TRect old = GetBoundsRect();
    SetBox(aLeft, aTop, aWidth, aHeight);
    if (bRefresh) RectRefresh(ui::UnionBounds(old, GetBoundsRect()));
  }
  bool IsMouseOver() const override {
    auto c = Container_.lock();
    return c && IsElementUnderCursor(*c, this);
  }

  const TParams& GetParams() const { return Params_; }
  // Copies the record in; nothing is rebuilt or repainted.
  void SetParams(const TParams& params) { Params_ = params; }

 protected:
  explicit PlacedElement(const IstdUIContainerPtr& container) : Container_(container) {
    if (container) Params_.Handle = container->GetParams().Handle;
  }

  GraphicsPtr ContainerGraphics() const {
    auto c = Container_.lock();
    return c ? c->GetGraphics() : nullptr;
  }

  // Move's field update alone: each value but -1 is taken.
  void SetBox(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) {
    if (aLeft != -1) Params_.Left = aLeft;
    if (aTop != -1) Params_.Top = aTop;
    if (aWidth != -1) Params_.Width = aWidth;
    if (aHeight != -1) Params_.height = aHeight;
  }

  TParams Params_;
  std::weak_ptr<IstdUIContainer> Container_;
};

#pragma once
// The UI container: covers a rectangle of a window with an off-screen ARGB
// buffer, owns the elements painted into it, takes over the window's
// procedure to put the buffer on screen at paint time and to route the mouse
// messages inside the rectangle to the topmost visible element (or to its own
// background events). Elements are appended and never removed.
#include <memory>
#include <string>
#include <vector>

#include "ui/stdUItype.h"

class TstdUIContainer final : public TstdUIBase,
                              public IstdUIContainer,
                              public std::enable_shared_from_this<TstdUIContainer> {
  struct Passkey {};

 public:
  // The owner form owns the elements' timers. Containers live in a shared_ptr
  // because their elements keep a reference back to them.
  static std::shared_ptr<TstdUIContainer> Create(platform::Form* AOwner);
  TstdUIContainer(Passkey, platform::Form* AOwner);
  ~TstdUIContainer() override;

  // IstdUIContainer, in slot order.
  platform::Form* GetOwnerForm() const override { return Params_.OwnerForm; }
  void SetOwnerForm(platform::Form* form) override { Params_.OwnerForm = form; }
  void WndProc(TMessage& Message) override;
  uint32_t GetBackColor() const override { return Params_.BackColor; }
  void SetBackColor(uint32_t color) override { Params_.BackColor = color; }
  TRect GetAttachRect() const override { return Params_.AttachRect; }
  void SetAttachRect(const TRect& rect) override;
  GraphicsPtr GetGraphics() const override { return Params_.Graphics; }
  void SetGraphics(GraphicsPtr graphics) override { Params_.Graphics = std::move(graphics); }
  ImagePtr GetImage() const override { return Params_.Image; }
  void SetImage(ImagePtr image) override { Params_.Image = std::move(image); }
  TstdUIContainerParams GetParams() const override { return Params_; }
  void SetParams(const TstdUIContainerParams& params) override { Params_ = params; }
  TOnClick GetOnClick() const override { return OnClick_; }
  void SetOnClick(TOnClick handler) override { OnClick_ = std::move(handler); }
  TOnMouseUp GetOnMouseUp() const override { return OnMouseUp_; }
  void SetOnMouseUp(TOnMouseUp handler) override { OnMouseUp_ = std::move(handler); }
  TOnMouseDown GetOnMouseDown() const override { return OnMouseDown_; }
  void SetOnMouseDown(TOnMouseDown handler) override { OnMouseDown_ = std::move(handler); }
  TOnMouseMove GetOnMouseMove() const override { return OnMouseMove_; }
  void SetOnMouseMove(TOnMouseMove handler) override { OnMouseMove_ = std::move(handler); }
  TOnMouseEnter GetOnMouseEnter() const override { return OnMouseEnter_; }
  void SetOnMouseEnter(TOnMouseEnter handler) override { OnMouseEnter_ = std::move(handler); }
  TOnMouseLeave GetOnMouseLeave() const override { return OnMouseLeave_; }
  void SetOnMouseLeave(TOnMouseLeave handler) override { OnMouseLeave_ = std::move(handler); }
  TOnDbClick GetOnDbClick() const override { return OnDbClick_; }
  void SetOnDbClick(TOnDbClick handler) override { OnDbClick_ = std::move(handler); }
  void Attach(platform::Hwnd hWnd, const TRect& rect) override;
  void Detach() override;
  bool AddImageFile(TstdUIimage*& Element, const std::string& FileName, const std::string& Name,
                    int32_t Left, int32_t Top, int32_t Width, int32_t Height, bool bRefresh) override;
  bool AddImage(TstdUIimage*& Element, ImagePtr image, const std::string& Name, int32_t Left,
                int32_t Top, int32_t Width, int32_t Height, bool bRefresh) override;
  bool AddButtonFile(TstdUIbutton*& Element, const std::string& FileName, const std::string& Name,
                     int32_t Left, int32_t Top, int32_t Width, int32_t Height, bool bRefresh) override;
  bool AddButton(TstdUIbutton*& Element, ImagePtr image, const std::string& Name, int32_t Left,
                 int32_t Top, int32_t Width, int32_t Height, bool bRefresh) override;
  void ResetGraphics() override;
  void Redraw() override;
  void RectRedraw(const TRect& rect) override;
  void Refresh() override;
  void RectRefresh(const TRect& rect) override;
  void Update() override;
  void RectUpdate(const TRect& rect) override;
  uint8_t FindElement(const std::string& Name, TstdUIBase*& Element) const override;
  uint8_t ElementAt(TPoint P, TstdUIBase*& Element) const override;
  void ClientToContainer(TPoint& P) const override;
  void ClientToContainerRect(TRect& R) const override;
  void ContainerToClient(TPoint& P) const override;
  void ContainerToClientRect(TRect& R) const override;

  // The container class only.
  bool AddGraphics(TstdUIGraphics*& Element, const std::string& Name, int32_t Left, int32_t Top,
                   int32_t Width, int32_t Height, bool bRefresh);
  bool AddLabel(TstdUIlabel*& Element, const std::string& Name, const std::string& Caption,
                int32_t Left, int32_t Top, int32_t Width, int32_t Height, bool bRefresh);
  // A message with this number is waiting in the queue for the host window
  // (a look only: nothing is handled meanwhile).
  bool MessagePending(uint32_t MsgId) const;

  struct StubLink;  // shared with the procedure Attach installs

  std::string GetName() const override { return Params_.Name; }
  void SetName(const std::string& name) override { Params_.Name = name; }
  platform::Hwnd Handle() const { return Params_.Handle; }
  size_t ElementCount() const { return Elements_.size(); }
  TstdUIBase* ElementAtIndex(size_t index) const {
    return index < Elements_.size() ? Elements_[index].get() : nullptr;
  }

 private:
  template <typename T, typename Build>
  bool AddElement(T*& Element, Build&& build);
  void RouteMouseMessage(TWMMouse& m);
  void RaiseOwnMouseEvent(const TWMMouse& m);
  platform::gfx::Graphics* WindowSurface();

  TstdUIContainerParams Params_;
  std::shared_ptr<StubLink> Link_;
  std::vector<std::shared_ptr<TstdUIBase>> Elements_;
  TOnClick OnClick_;
  TOnDbClick OnDbClick_;
  TOnMouseUp OnMouseUp_;
  TOnMouseDown OnMouseDown_;
  TOnMouseMove OnMouseMove_;
  TOnMouseEnter OnMouseEnter_;
  TOnMouseLeave OnMouseLeave_;
  // The drawing surface on the host window, opened once per host.
  GraphicsPtr WindowGraphics_;
  platform::Hwnd WindowGraphicsHost_ = 0;
};

using TstdUIContainerPtr = std::shared_ptr<TstdUIContainer>;

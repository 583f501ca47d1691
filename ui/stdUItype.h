#pragma once
// The toolkit's shared vocabulary: the element base TstdUIBase with its
// operations in slot order, the kind codes, mouse records, event types, the
// image draw styles, every kind's state record ("Params") and the container
// interface through which an element reaches its container.
//
// Coordinates: window client (mouse messages, the attach rectangle),
// container (client minus AttachRect.Left/Top; element bounds, buffer pixels,
// every rectangle given to drawing) and element (container minus the
// element's Left/Top; X and Y of element mouse events).
//
// Elements, containers and graphics objects are shared through std::shared_ptr
// like the graphics layer's objects. A container owns its elements; windows
// keep plain pointers to them, valid as long as the container lives.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/types.h"
#include "platform/window.h"
#include "ui/mouse_button.h"
#include "ui/text_style.h"

namespace platform {
class Form;
}

class TstdUIBase;
class TstdUIimage;
class TstdUIbutton;
class TstdUIlabel;
class TstdUIGraphics;

using ImagePtr = std::shared_ptr<platform::gfx::Image>;
using GraphicsPtr = std::shared_ptr<platform::gfx::Graphics>;

// Kind codes returned by GetKind, FindElement and ElementAt.
namespace uikind {
constexpr uint8_t None = 0;
constexpr uint8_t Image = 1;
constexpr uint8_t Button = 2;
constexpr uint8_t Label = 3;
constexpr uint8_t Graphics = 4;
}  // namespace uikind

// ---------------------------------------------------------------------------
// Mouse messages

// One mouse message as the container hands it to an element: XPos and YPos
// are window-client coordinates.
struct TWMMouse {
  uint32_t Msg = 0;
  uint32_t Keys = 0;  // mk:: flags
  int16_t XPos = 0;
  int16_t YPos = 0;
  platform::LResult Result = 0;
};

// A whole window message, as the container's window procedure sees it.
struct TMessage {
  uint32_t Msg = 0;
  platform::WParam WParam = 0;
  platform::LParam LParam = 0;
  platform::LResult Result = 0;
};

// A set of ss* flags.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 0x01;
constexpr TShiftState ssAlt = 0x02;
constexpr TShiftState ssCtrl = 0x04;
constexpr TShiftState ssLeft = 0x08;
constexpr TShiftState ssRight = 0x10;
constexpr TShiftState ssMiddle = 0x20;

// Shift, Ctrl and the buttons from the message's key flags; Alt from the
// keyboard as it is now.
TShiftState KeysToShiftState(uint32_t Keys);
// Left for 0x201-0x203, right for 0x204-0x206, middle for 0x207-0x209.
TMouseButton MouseButtonOfMessage(uint32_t Msg);

// What a mouse message number means to an element.
enum class MouseAction { Move, Press, Release, DoubleClick, None };
MouseAction MouseActionOf(uint32_t Msg);

// ---------------------------------------------------------------------------
// Events. Sender is the element that raised the event, or the container for
// its own background. X and Y are element coordinates for element events and
// container coordinates for the container's own.

using TOnClick = std::function<void(TstdUIBase* Sender, const std::string& ctlName)>;
using TOnDbClick = std::function<void(TstdUIBase* Sender, const std::string& ctlName)>;
using TOnMouseDown = std::function<void(TstdUIBase* Sender, const std::string& ctlName,
                                        TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnMouseUp = std::function<void(TstdUIBase* Sender, const std::string& ctlName,
                                      TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnMouseMove = std::function<void(TstdUIBase* Sender, const std::string& ctlName,
                                        TShiftState Shift, int32_t X, int32_t Y)>;
using TOnMouseEnter = std::function<void(TstdUIBase* Sender, const std::string& ctlName)>;
using TOnMouseLeave = std::function<void(TstdUIBase* Sender, const std::string& ctlName)>;
using TOnRedraw = std::function<void(TstdUIBase* Sender)>;
using TOnRectRedraw = std::function<void(TstdUIBase* Sender, const TRect& destRect)>;
using TOnRefresh = std::function<void(TstdUIBase* Sender)>;
using TOnRectRefresh = std::function<void(TstdUIBase* Sender, const TRect& destRect)>;
using TOnEventMouseMsg = std::function<void(TWMMouse& pMouse)>;
using TOnMove = std::function<void(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight,
                                   bool bRefresh)>;
using TOnVisible = std::function<void(TstdUIBase* Sender)>;
using TNotifyEvent = std::function<void(TstdUIBase* Sender)>;

// ---------------------------------------------------------------------------
// Draw styles of the image element.

enum TstdUIImageDrawStyle : uint8_t {
  Enumartwork = 0,   // unscaled from the top-left, cut off at the element's size
  EnumTilesMap = 1,  // unscaled tiles from the top-left, last column and row cut
  EnumStretch = 2,   // the whole image scaled to the bounds
  EnumGrid = 3,      // nine-grid with GridRect
};

// ---------------------------------------------------------------------------
// State records.

struct TstdUIContainerParams {
  std::string Name;
  platform::Form* OwnerForm = nullptr;
  platform::WindowProc OldWndProc;
  platform::WindowProc WndProcStub;
  platform::Hwnd Handle = 0;
  TRect AttachRect;
  GraphicsPtr Graphics;
  ImagePtr Image;
  uint32_t BackColor = 0;
};

struct TstdUIImageParams {
  std::string Name;
  platform::Hwnd Handle = 0;
  ImagePtr Image;
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t height = 0;
  TstdUIImageDrawStyle DrawStyle = EnumStretch;
  TRect GridRect;
  bool Visible = true;
  bool MouseIn = false;
  bool ShowTip = true;
  std::string TipText;
  int32_t TipDelay = 500;
};

struct TstdUIGraphicsParams {
  std::string Name;
  platform::Hwnd Handle = 0;
  ImagePtr Image;
  GraphicsPtr Graphics;
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t height = 0;
  bool Visible = true;
  bool MouseIn = false;
  int32_t SmoothingMode = 4;       // anti-alias
  int32_t InterpolationMode = 7;   // high-quality bicubic
};

struct TstdUIbuttonParams : TextStyle {
  TstdUIbuttonParams() { FontColor = 0xFF383838; }
  std::string Name;
  platform::Hwnd Handle = 0;
  ImagePtr Image;  // a horizontal strip of PicNum frames
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t height = 0;
  bool Visible = true;
  uint8_t State = 0;  // 0 normal, 1 hover, 2 pressed
  bool Enabled = true;
  bool ShowTip = true;
  std::string TipText;
  int32_t TipDelay = 500;
  int32_t PicNum = 4;
  bool UseCache = true;
  int32_t Interval = 50;
  int32_t LeaveCacheNum = 5;
  int32_t LeaveStep = 5;
  int32_t EnterCacheNum = 5;
  int32_t EnterStep = 5;
  std::string Caption;
  std::shared_ptr<platform::gfx::SolidBrush> DisabledBrush;
  uint32_t DisabledFontColor = 0xFFB1BBC1;
  int32_t TextRenderingHint = 3;
  platform::gfx::RectF CaptionRect;
};

struct TstdUILabelParams : TextStyle {
  std::string Name;
  platform::Hwnd Handle = 0;
  ImagePtr Image;
  GraphicsPtr TextGraphics;
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t height = 0;
  int32_t MaxWidth = -1;
  int32_t MaxHeight = -1;
  bool Visible = true;
  std::string Caption;
  int32_t TextRenderingHint = 3;
  platform::gfx::RectF CaptionRect;
};

struct TstdUIToolbarParams : TextStyle {
  TstdUIToolbarParams() { FontColor = 0xFF2B2C2D; }
  std::string Name;
  ImagePtr ItemImage;
  ImagePtr DropDownImage;
  ImagePtr ArrowImage;
  int32_t FirstHiddenIndex = 0;
  std::shared_ptr<platform::gfx::Bitmap> MenuBitmap;
  TRect MenuGridRect;
  GraphicsPtr Graphics;  // left empty by the toolbar
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t height = 0;
  bool Visible = true;
  int32_t TextRenderingHint = 3;
  TRect ItemGridRect;
  int32_t ContentWidth = 0;
  int32_t ItemSpacing = 0;
};

// ---------------------------------------------------------------------------
// The element base. Every operation does nothing and answers 0, false, empty
// or null here; each kind overrides the slots it supports.

class TstdUIBase {
 public:
  TstdUIBase() = default;
  virtual ~TstdUIBase() = default;
  TstdUIBase(const TstdUIBase&) = delete;
  TstdUIBase& operator=(const TstdUIBase&) = delete;

  virtual int32_t GetTop() const { return 0; }                  // 0
  virtual void SetTop(int32_t) {}                               // 1
  virtual int32_t GetLeft() const { return 0; }                 // 2
  virtual void SetLeft(int32_t) {}                              // 3
  virtual int32_t GetWidth() const { return 0; }                // 4
  virtual void SetWidth(int32_t) {}                             // 5
  virtual int32_t GetHeight() const { return 0; }               // 6
  virtual void SetHeight(int32_t) {}                            // 7
  virtual bool GetVisible() const { return false; }             // 8
  virtual void SetVisible(bool) {}                              // 9
  virtual ImagePtr GetImage() const { return nullptr; }        // 10
  virtual void SetImage(ImagePtr) {}                           // 11
  virtual GraphicsPtr GetGraphics() const { return nullptr; }  // 12
  virtual bool GetShowTip() const { return false; }             // 13
  virtual void SetShowTip(bool) {}                              // 14
  virtual std::string GetTipText() const { return {}; }         // 15
  virtual void SetTipText(const std::string&) {}                // 16
  virtual TRect GetBoundsRect() const { return {}; }            // 17
  virtual uint8_t GetKind() const { return uikind::None; }      // 18
  virtual bool CursorInBounds() const { return false; }         // 19
  virtual std::string GetName() const { return {}; }            // 20
  virtual void SetName(const std::string&) {}                   // 21
  virtual void Redraw() {}                                      // 22
  virtual void RectRedraw(const TRect& destRect) {}             // 23
  virtual void Refresh() {}                                     // 24
  virtual void RectRefresh(const TRect& rect) {}                // 25
  virtual void EventMouseMsg(TWMMouse& pMouse) {}               // 26
  virtual void Move(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight,
                    bool bRefresh) {}                           // 27
  virtual bool IsMouseOver() const { return false; }            // 28
};

// ---------------------------------------------------------------------------
// The container as its elements see it (operations in slot order).

class IstdUIContainer {
 public:
  virtual ~IstdUIContainer() = default;

  virtual platform::Form* GetOwnerForm() const = 0;                      // 1
  virtual void SetOwnerForm(platform::Form* form) = 0;                   // 2
  virtual void WndProc(TMessage& Message) = 0;                           // 3
  virtual uint32_t GetBackColor() const = 0;                             // 4
  virtual void SetBackColor(uint32_t color) = 0;                         // 5
  virtual TRect GetAttachRect() const = 0;                               // 6
  virtual void SetAttachRect(const TRect& rect) = 0;                     // 7
  virtual GraphicsPtr GetGraphics() const = 0;                          // 8
  virtual void SetGraphics(GraphicsPtr graphics) = 0;                   // 9
  virtual ImagePtr GetImage() const = 0;                                // 10
  virtual void SetImage(ImagePtr image) = 0;                            // 11
  virtual TstdUIContainerParams GetParams() const = 0;                   // 12
  virtual void SetParams(const TstdUIContainerParams& params) = 0;       // 13
  virtual TOnClick GetOnClick() const = 0;                               // 14
  virtual void SetOnClick(TOnClick handler) = 0;                         // 15
  virtual TOnMouseUp GetOnMouseUp() const = 0;                           // 16
  virtual void SetOnMouseUp(TOnMouseUp handler) = 0;                     // 17
  virtual TOnMouseDown GetOnMouseDown() const = 0;                       // 18
  virtual void SetOnMouseDown(TOnMouseDown handler) = 0;                 // 19
  virtual TOnMouseMove GetOnMouseMove() const = 0;                       // 20
  virtual void SetOnMouseMove(TOnMouseMove handler) = 0;                 // 21
  virtual TOnMouseEnter GetOnMouseEnter() const = 0;                     // 22
  virtual void SetOnMouseEnter(TOnMouseEnter handler) = 0;               // 23
  virtual TOnMouseLeave GetOnMouseLeave() const = 0;                     // 24
  virtual void SetOnMouseLeave(TOnMouseLeave handler) = 0;               // 25
  virtual TOnDbClick GetOnDbClick() const = 0;                           // 26
  virtual void SetOnDbClick(TOnDbClick handler) = 0;                     // 27
  virtual void Attach(platform::Hwnd hWnd, const TRect& rect) = 0;       // 28
  virtual void Detach() = 0;                                             // 29
  virtual bool AddImageFile(TstdUIimage*& Element, const std::string& FileName,
                            const std::string& Name, int32_t Left, int32_t Top, int32_t Width,
                            int32_t Height, bool bRefresh) = 0;          // 30
  virtual bool AddImage(TstdUIimage*& Element, ImagePtr image, const std::string& Name,
                        int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                        bool bRefresh) = 0;                              // 31
  virtual bool AddButtonFile(TstdUIbutton*& Element, const std::string& FileName,
                             const std::string& Name, int32_t Left, int32_t Top, int32_t Width,
                             int32_t Height, bool bRefresh) = 0;         // 32
  virtual bool AddButton(TstdUIbutton*& Element, ImagePtr image, const std::string& Name,
                         int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                         bool bRefresh) = 0;                             // 33
  virtual void ResetGraphics() = 0;                                      // 34
  virtual void Redraw() = 0;                                             // 35
  virtual void RectRedraw(const TRect& rect) = 0;                        // 36
  virtual void Refresh() = 0;                                            // 37
  virtual void RectRefresh(const TRect& rect) = 0;                       // 38
  virtual void Update() = 0;                                             // 39
  virtual void RectUpdate(const TRect& rect) = 0;                        // 40
  virtual uint8_t FindElement(const std::string& Name, TstdUIBase*& Element) const = 0;  // 41
  virtual uint8_t ElementAt(TPoint P, TstdUIBase*& Element) const = 0;   // 42
  virtual void ClientToContainer(TPoint& P) const = 0;                   // 43
  virtual void ClientToContainerRect(TRect& R) const = 0;                // 44
  virtual void ContainerToClient(TPoint& P) const = 0;                   // 45
  virtual void ContainerToClientRect(TRect& R) const = 0;                // 46
};

using IstdUIContainerPtr = std::shared_ptr<IstdUIContainer>;

// ---------------------------------------------------------------------------
// Helpers the element kinds share.

// Bounds rectangle of a box in container coordinates.
inline TRect BoundsOf(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + width, top + height};
}

// The cursor in container coordinates of `container`; false when the screen
// to client conversion fails (the host window is gone).
bool CursorInContainer(const IstdUIContainer& container, TPoint& P);

// The window under the cursor is the container's window and the topmost
// visible element there is `element`.
bool IsElementUnderCursor(const IstdUIContainer& container, const TstdUIBase* element);

// The message position in the element's own coordinates.
TPoint ElementPoint(const TWMMouse& m, const TRect& attachRect, int32_t left, int32_t top);

// Whether a release at message time `now` follows this element's last press
// closely enough to be a click (fewer than 800 ms, signed 32-bit difference).
// An element that never received a press has no click to finish.
struct ClickTimer {
  bool HasPress = false;
  uint32_t DownTime = 0;
  void Press(uint32_t now) {
    HasPress = true;
    DownTime = now;
  }
  bool IsClick(uint32_t now) const {
    return HasPress && static_cast<int32_t>(now - DownTime) < 800;
  }
};

/*
 * Holds a list of placed elements, paints them into an off-screen bitmap the size of its attach
 * rectangle, and copies that bitmap onto its window. Attach puts a stub procedure on the window
 * that passes messages to WndProc while the container lives and stays attached. WndProc copies the
 * buffer after the last queued paint and sends mouse messages inside the attach rectangle to the
 * topmost visible element under the point, or raises the container's own mouse events. Elements
 * are added through AddElement, which fills a slot reserved in advance and removes it again if
 * building throws. Painting is two steps, Redraw or RectRedraw into the buffer and then Refresh or
 * RectRefresh onto the window; Update and RectUpdate do both, in that order. The buffer exists
 * only after Attach (through SetAttachRect).
 */
#include "ui/stdUIContainer.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/ascii.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/sys_colors.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace gfx = platform::gfx;

namespace {


// An image from a file as the 2D library would load it: a file that is
// missing or does not decode still gives an (empty) image object.
ImagePtr LoadImageFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (ImagePtr image = gfx::Image::DecodePng(std::move(bytes))) return image;
  // A 0 x 0 bitmap rather than null, so AddImageFile and AddButtonFile still add the element,
  // sized 0 where -1 asks for the image's size.
  return gfx::Bitmap::Create(0, 0);
}

struct NoImage : std::exception {
  const char* what() const noexcept override { return "an element needs an image for its size"; }
};

const gfx::Image& ImageOrFail(const ImagePtr& image) {
  // Thrown only when a -1 size has to be read from an absent image; AddElement catches it, drops
  // the slot and returns false.
  if (!image) throw NoImage();
  return *image;
}

}  // namespace

std::shared_ptr<TstdUIContainer> TstdUIContainer::Create(platform::Form* AOwner) {
  // Containers exist only as shared_ptr: Attach uses weak_from_this and AddElement uses
  // shared_from_this, both of which need shared ownership.
  return std::make_shared<TstdUIContainer>(Passkey{}, AOwner);
}

TstdUIContainer::TstdUIContainer(Passkey, platform::Form* AOwner) {
  Params_.OwnerForm = AOwner;
  // The colour value is used as it comes (no red/blue exchange).
  Params_.BackColor = platform::GetSysColor(syscolor::ButtonFace) | 0xFF000000u;
}

TstdUIContainer::~TstdUIContainer() {
  // The window must not keep calling into a container that is gone.
  if (Params_.WndProcStub && platform::IsWindow(Params_.Handle)) Detach();
  // Elements go before the fields they read through the container.
  Elements_.clear();
}

// ---------------------------------------------------------------- attaching

void TstdUIContainer::SetAttachRect(const TRect& rect) {
  Params_.AttachRect = rect;
  // The new buffer replaces the old one and holds only the back colour, so the elements must be
  // redrawn (Update) before anything else shows.
  ResetGraphics();
}

// The procedure a container puts on its window. It reaches the container only
// while the container lives and stays attached; otherwise it hands every
// message on to the procedure it replaced, so a subclass installed after it
// keeps working when the container lets go.
struct TstdUIContainer::StubLink {
  // Weak, so the window's stub never keeps the container alive.
  std::weak_ptr<TstdUIContainer> owner;
  // The procedure that was on the window before Attach; messages go on to it once the container is
  // gone or detached.
  platform::WindowProc old;
  // Cleared by Detach; from then on the stub only passes messages through.
  bool attached = true;
};

namespace {

struct ContainerStub {
  std::shared_ptr<TstdUIContainer::StubLink> link;

  platform::LResult operator()(platform::Hwnd h, uint32_t msg, platform::WParam w,
                               platform::LParam l) const {
    if (link->attached) {
      if (auto self = link->owner.lock()) {
        TMessage m{msg, w, l, 0};
        // The container's WndProc sets m.Result, which becomes the window procedure's return
        // value.
        self->WndProc(m);
        return m.Result;
      }
    }
    return platform::CallWindowProc(link->old, h, msg, w, l);
  }
};

}  // namespace

void TstdUIContainer::Attach(platform::Hwnd hWnd, const TRect& rect) {
  Params_.Handle = hWnd;
  SetAttachRect(rect);
  // Read before the stub is installed, so it is the previous procedure and not the stub.
  Params_.OldWndProc = platform::GetWindowProc(hWnd);
  // The link is shared by the container and the stub, so Detach can switch the stub off even while
  // it stays in another procedure's chain.
  Link_ = std::make_shared<StubLink>(StubLink{weak_from_this(), Params_.OldWndProc});
  Params_.WndProcStub = ContainerStub{Link_};
  platform::SetWindowProc(hWnd, Params_.WndProcStub);
}

void TstdUIContainer::Detach() {
  if (!Params_.WndProcStub) return;
  const platform::WindowProc current = platform::GetWindowProc(Params_.Handle);
  // Null when the window's current procedure is not a container stub at all.
  const auto* top = current.target<ContainerStub>();
  // When someone subclassed the window after us and chains to our stub,
  // taking our procedure back would unhook them: the stub stays in their
  // chain and only passes messages through from now on.
  if (top && top->link == Link_) platform::SetWindowProc(Params_.Handle, Params_.OldWndProc);
  if (Link_) Link_->attached = false;
  // Dropping the link and the stub makes a second Detach return at once.
  Link_.reset();
  Params_.WndProcStub = nullptr;
}

// ---------------------------------------------------------------- messages

void TstdUIContainer::WndProc(TMessage& Message) {
  const platform::Hwnd h = Params_.Handle;
  if (Message.Msg == wm::Paint) {
    // The previous procedure handles the paint first; the buffer is copied over what it drew.
    Message.Result = platform::CallWindowProc(Params_.OldWndProc, h, Message.Msg, Message.WParam,
                                              Message.LParam);
    // Only the last of several queued paints copies the buffer.
    if (!MessagePending(wm::Paint)) Refresh();
    return;
  }
  if (Message.Msg >= wm::MouseFirst && Message.Msg <= wm::MouseLast) {
    TWMMouse m;
    m.Msg = Message.Msg;
    m.Keys = static_cast<uint32_t>(Message.WParam);
    // Signed halves of LParam, so points left of or above the client area come out negative.
    m.XPos = platform::LoWordSigned(Message.LParam);
    m.YPos = platform::HiWordSigned(Message.LParam);
    // Only points inside the attach rectangle reach the elements; every mouse message still goes
    // on to the previous procedure below.
    if (Params_.AttachRect.Contains(TPoint{m.XPos, m.YPos})) RouteMouseMessage(m);
  }
  // Keep a reference: a handler may have detached (and so replaced) us.
  platform::WindowProc old = Params_.OldWndProc;
  Message.Result = platform::CallWindowProc(old, h, Message.Msg, Message.WParam, Message.LParam);
}

void TstdUIContainer::RouteMouseMessage(TWMMouse& m) {
  if (Elements_.empty()) return;
  const TRect& ar = Params_.AttachRect;
  // Backwards, so the last added element, drawn last and so on top, is tested first.
  for (size_t i = Elements_.size(); i-- > 0;) {
    // A copy of the pointer keeps the element alive while its handler runs, even if the list
    // changes.
    std::shared_ptr<TstdUIBase> e = Elements_[i];
    if (!e) continue;
    TRect b = e->GetBoundsRect();
    // Element boxes are in container coordinates; shifting by the attach origin puts them in the
    // message's client coordinates. E.g. attach origin (20, 20), element box {0, 0, 10, 10}:
    // client points 20..30 hit it.
    b = TRect{b.Left + ar.Left, b.Top + ar.Top, b.Right + ar.Left, b.Bottom + ar.Top};
    // A hidden element under the point is skipped and the one below it is tried; with no hit the
    // container's own event is raised.
    if (b.Contains(TPoint{m.XPos, m.YPos}) && e->GetVisible()) {
      e->EventMouseMsg(m);
      return;
    }
  }
  RaiseOwnMouseEvent(m);
}

void TstdUIContainer::RaiseOwnMouseEvent(const TWMMouse& m) {
  const std::string name = Params_.Name;
  // Handlers get container coordinates, the same as element boxes.
  const int32_t x = m.XPos - Params_.AttachRect.Left;
  const int32_t y = m.YPos - Params_.AttachRect.Top;
  switch (MouseActionOf(m.Msg)) {
    case MouseAction::Move:
      if (auto h = OnMouseMove_) h(this, name, KeysToShiftState(m.Keys), x, y);
      break;
    case MouseAction::Press:
      // The button comes from the message kind, not from the key flags.
      if (auto h = OnMouseDown_) h(this, name, MouseButtonOfMessage(m.Msg), KeysToShiftState(m.Keys), x, y);
      break;
    case MouseAction::Release:
      if (auto h = OnMouseUp_) h(this, name, MouseButtonOfMessage(m.Msg), KeysToShiftState(m.Keys), x, y);
      break;
    case MouseAction::DoubleClick:
      if (auto h = OnDbClick_) h(this, name);
      break;
    case MouseAction::None:
      break;
  }
}

bool TstdUIContainer::MessagePending(uint32_t MsgId) const {
  if (Params_.Handle == 0) return false;
  platform::Message m;
  // Looked at without removing; the window check keeps messages for other windows from counting.
  return platform::PeekMessage(m, Params_.Handle, MsgId, MsgId, platform::Peek::NoRemove) &&
         m.hwnd == Params_.Handle;
}

// ---------------------------------------------------------------- elements

template <typename T, typename Build>
bool TstdUIContainer::AddElement(T*& Element, Build&& build) {
  // The slot is reserved before the element exists, so during build the element already holds its
  // final place in the list.
  Elements_.emplace_back();
  const size_t slot = Elements_.size() - 1;
  try {
    auto element = std::make_shared<T>(IstdUIContainerPtr(shared_from_this()));
    Elements_[slot] = element;
    build(*element);
    Element = element.get();
    return true;
  } catch (...) {
    // The slot index stays valid because build adds no elements; the out parameter is left as it
    // was.
    Elements_.erase(Elements_.begin() + static_cast<std::ptrdiff_t>(slot));
    return false;
  }
}

bool TstdUIContainer::AddImage(TstdUIimage*& Element, ImagePtr image, const std::string& Name,
                               int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                               bool bRefresh) {
  return AddElement(Element, [&](TstdUIimage& e) {
    e.SetName(Name);
    e.SetImage(image);
    const int32_t l = Left == -1 ? 0 : Left;
    const int32_t t = Top == -1 ? 0 : Top;
    // A given size is used as it is; only -1 reads the image, and throws when there is none.
    const int32_t w = Width == -1 ? ImageOrFail(image).Width() : Width;
    const int32_t h = Height == -1 ? ImageOrFail(image).Height() : Height;
    e.Move(l, t, w, h, bRefresh);
  });
}

bool TstdUIContainer::AddButton(TstdUIbutton*& Element, ImagePtr image, const std::string& Name,
                                int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                bool bRefresh) {
  return AddElement(Element, [&](TstdUIbutton& e) {
    e.SetName(Name);
    e.SetImage(image);
    const int32_t l = Left == -1 ? 0 : Left;
    const int32_t t = Top == -1 ? 0 : Top;
    // One frame of the strip, rounded half up.
    const int32_t w =
        Width == -1
            ? static_cast<int32_t>(static_cast<long double>(ImageOrFail(image).Width()) / e.GetPicNum() + 0.5L)
            : Width;
    // Frames lie side by side, so only the width is divided: a 100 x 25 strip of four frames gives
    // a 25 x 25 button.
    const int32_t h = Height == -1 ? ImageOrFail(image).Height() : Height;
    e.Move(l, t, w, h, bRefresh);
  });
}

bool TstdUIContainer::AddImageFile(TstdUIimage*& Element, const std::string& FileName,
                                   const std::string& Name, int32_t Left, int32_t Top,
                                   int32_t Width, int32_t Height, bool bRefresh) {
  ImagePtr image = LoadImageFile(FileName);
  // LoadImageFile hands back an image object even for a missing file, so the AddImage result
  // decides.
  return image && AddImage(Element, image, Name, Left, Top, Width, Height, bRefresh);
}

bool TstdUIContainer::AddButtonFile(TstdUIbutton*& Element, const std::string& FileName,
                                    const std::string& Name, int32_t Left, int32_t Top,
                                    int32_t Width, int32_t Height, bool bRefresh) {
  ImagePtr image = LoadImageFile(FileName);
  return image && AddButton(Element, image, Name, Left, Top, Width, Height, bRefresh);
}

bool TstdUIContainer::AddGraphics(TstdUIGraphics*& Element, const std::string& Name, int32_t Left,
                                  int32_t Top, int32_t Width, int32_t Height, bool bRefresh) {
  return AddElement(Element, [&](TstdUIGraphics& e) {
    e.SetName(Name);
    // A surface has no image to measure, so -1 becomes 0 for its size as well as its place.
    auto orZero = [](int32_t v) { return v == -1 ? 0 : v; };
    e.Move(orZero(Left), orZero(Top), orZero(Width), orZero(Height), bRefresh);
  });
}

bool TstdUIContainer::AddLabel(TstdUIlabel*& Element, const std::string& Name,
                               const std::string& Caption, int32_t Left, int32_t Top,
                               int32_t Width, int32_t Height, bool bRefresh) {
  return AddElement(Element, [&](TstdUIlabel& e) {
    e.SetName(Name);
    // -1 sizes keep the label's own; the caption sets them anyway.
    e.Move(Left == -1 ? 0 : Left, Top == -1 ? 0 : Top, Width, Height, bRefresh);
    // The caption comes after Move so its measured size is the one that stays.
    e.SetCaption(Caption);
  });
}

uint8_t TstdUIContainer::FindElement(const std::string& Name, TstdUIBase*& Element) const {
  // An empty name never matches, and Element is left as it was when nothing matches.
  if (Name.empty()) return uikind::None;
  // Names compare without ASCII case; the first match in adding order wins.
  const std::string wanted = ascii::Lower(Name);
  for (const auto& e : Elements_) {
    if (e && ascii::Lower(e->GetName()) == wanted) {
      Element = e.get();
      return e->GetKind();
    }
  }
  return uikind::None;
}

uint8_t TstdUIContainer::ElementAt(TPoint P, TstdUIBase*& Element) const {
  TPoint client = P;
  // P is in container coordinates; it is moved into client coordinates only to test it against the
  // attach rectangle.
  ContainerToClient(client);
  if (!Params_.AttachRect.Contains(client)) return uikind::None;
  for (size_t i = Elements_.size(); i-- > 0;) {
    const auto& e = Elements_[i];
    // Element boxes are compared with the unconverted P; the last added visible element wins.
    if (e && e->GetVisible() && e->GetBoundsRect().Contains(P)) {
      Element = e.get();
      return e->GetKind();
    }
  }
  return uikind::None;
}

void TstdUIContainer::ClientToContainer(TPoint& P) const {
  // Client to container subtracts the attach origin: origin (20, 20) makes client (25, 30) the
  // container point (5, 10).
  P.X -= Params_.AttachRect.Left;
  P.Y -= Params_.AttachRect.Top;
}

void TstdUIContainer::ClientToContainerRect(TRect& R) const {
  R.Left -= Params_.AttachRect.Left;
  R.Top -= Params_.AttachRect.Top;
  R.Right -= Params_.AttachRect.Left;
  R.Bottom -= Params_.AttachRect.Top;
}

void TstdUIContainer::ContainerToClient(TPoint& P) const {
  P.X += Params_.AttachRect.Left;
  P.Y += Params_.AttachRect.Top;
}

void TstdUIContainer::ContainerToClientRect(TRect& R) const {
  R.Left += Params_.AttachRect.Left;
  R.Top += Params_.AttachRect.Top;
  R.Right += Params_.AttachRect.Left;
  R.Bottom += Params_.AttachRect.Top;
}

// ---------------------------------------------------------------- painting

void TstdUIContainer::ResetGraphics() {
  // The Graphics goes before the bitmap it draws on.
  Params_.Graphics.reset();
  Params_.Image.reset();
  auto bitmap = gfx::Bitmap::Create(Params_.AttachRect.Width(), Params_.AttachRect.Height());
  Params_.Image = bitmap;
  Params_.Graphics = gfx::Graphics::FromBitmap(bitmap);
  // A new buffer holds only the back colour until the elements redraw.
  Params_.Graphics->Clear(Params_.BackColor);
  Params_.Graphics->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
  Params_.Graphics->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
}

void TstdUIContainer::Redraw() {
  // With no elements the buffer is left as it was, not cleared.
  if (Elements_.empty()) return;
  if (Params_.Graphics) Params_.Graphics->Clear(Params_.BackColor);
  for (size_t i = 0; i < Elements_.size(); ++i)
    if (std::shared_ptr<TstdUIBase> e = Elements_[i]) e->Redraw();
}

void TstdUIContainer::RectRedraw(const TRect& rect) {
  if (Elements_.empty()) return;
  // The filled box starts one pixel left of and above rect and reaches its right and bottom edges:
  // rect {10, 10, 20, 20} fills {9, 9, 11, 11}.
  if (Params_.Graphics)
    Params_.Graphics->FillRectangle(gfx::SolidBrush(Params_.BackColor),
                                    gfx::RectI{rect.Left - 1, rect.Top - 1, rect.Width() + 1,
                                               rect.Height() + 1});
  for (size_t i = 0; i < Elements_.size(); ++i)
    if (std::shared_ptr<TstdUIBase> e = Elements_[i]) e->RectRedraw(rect);
}

gfx::Graphics* TstdUIContainer::WindowSurface() {
  if (Params_.Handle == 0) return nullptr;
  // Built again when the container is attached to another window.
  if (!WindowGraphics_ || WindowGraphicsHost_ != Params_.Handle) {
    WindowGraphics_ = gfx::Graphics::FromWindow(Params_.Handle);
    // The buffer replaces what the window showed there, alpha included.
    WindowGraphics_->SetCompositingMode(gfx::CompositingMode::SourceCopy);
    WindowGraphicsHost_ = Params_.Handle;
  }
  return WindowGraphics_.get();
}

void TstdUIContainer::Refresh() {
  const gfx::Image* buffer = Params_.Image.get();
  gfx::Graphics* g = buffer ? WindowSurface() : nullptr;
  if (!g) return;
  const int32_t w = buffer->Width(), h = buffer->Height();
  // The whole buffer, placed at the attach origin; nothing without a buffer or a window.
  g->DrawImage(buffer, gfx::RectI{Params_.AttachRect.Left, Params_.AttachRect.Top, w, h},
               gfx::RectI{0, 0, w, h});
}

void TstdUIContainer::RectRefresh(const TRect& rect) {
  const gfx::Image* buffer = Params_.Image.get();
  gfx::Graphics* g = buffer ? WindowSurface() : nullptr;
  if (!g) return;
  // rect is in container coordinates; only the destination is shifted by the attach origin.
  g->DrawImage(buffer,
               gfx::RectI{Params_.AttachRect.Left + rect.Left, Params_.AttachRect.Top + rect.Top,
                          rect.Width(), rect.Height()},
               gfx::RectI{rect.Left, rect.Top, rect.Width(), rect.Height()});
}

void TstdUIContainer::Update() {
  // The buffer is repainted before it is copied; the other order would show the previous frame.
  Redraw();
  Refresh();
}

void TstdUIContainer::RectUpdate(const TRect& rect) {
  RectRedraw(rect);
  RectRefresh(rect);
}

/*
 * Turns raw mouse messages into the toolkit's shift states, buttons and actions, and converts
 * cursor and message positions between screen, window client, container and element coordinates.
 */
#include "ui/stdUItype.h"

#include "platform/input.h"
#include "platform/messages.h"

TShiftState KeysToShiftState(uint32_t Keys) {
  TShiftState s = 0;
  if (Keys & mk::Shift) s |= ssShift;
  if (Keys & mk::Control) s |= ssCtrl;
  if (Keys & mk::LButton) s |= ssLeft;
  if (Keys & mk::RButton) s |= ssRight;
  if (Keys & mk::MButton) s |= ssMiddle;
  if (platform::IsKeyDown(vk::Menu)) s |= ssAlt;
  return s;
}

TMouseButton MouseButtonOfMessage(uint32_t Msg) {
  // Any message outside the right and middle ranges, including non-button messages, answers
  // mbLeft.
  if (Msg >= wm::RButtonDown && Msg <= wm::RButtonDblClk) return mbRight;
  if (Msg >= wm::MButtonDown && Msg <= wm::MButtonDblClk) return mbMiddle;
  return mbLeft;
}

MouseAction MouseActionOf(uint32_t Msg) {
  switch (Msg) {
    case wm::MouseMove:
      return MouseAction::Move;
    case wm::LButtonDown:
    case wm::RButtonDown:
    case wm::MButtonDown:
      return MouseAction::Press;
    case wm::LButtonUp:
    case wm::RButtonUp:
    case wm::MButtonUp:
      return MouseAction::Release;
    case wm::LButtonDblClk:
    case wm::RButtonDblClk:
    case wm::MButtonDblClk:
      return MouseAction::DoubleClick;
    default:
      return MouseAction::None;
  }
}

bool CursorInContainer(const IstdUIContainer& container, TPoint& P) {
  TPoint p = platform::GetCursorPos();
  // On failure P is left unchanged.
  if (!platform::ScreenToClient(container.GetParams().Handle, p)) return false;
  container.ClientToContainer(p);
  P = p;
  return true;
}

bool IsElementUnderCursor(const IstdUIContainer& container, const TstdUIBase* element) {
  const platform::Hwnd host = container.GetParams().Handle;
  TPoint p = platform::GetCursorPos();
  // A window lying over the container at the cursor makes this false even when the point is inside
  // the element.
  if (host == 0 || platform::WindowFromPoint(p) != host) return false;
  if (!platform::ScreenToClient(host, p)) return false;
  container.ClientToContainer(p);
  TstdUIBase* hit = nullptr;
  return container.ElementAt(p, hit) != uikind::None && hit == element;
}

TPoint ElementPoint(const TWMMouse& m, const TRect& attachRect, int32_t left, int32_t top) {
  // Client (120, 80) with the attach rect at (10, 20) and the element at (30, 40) gives (80, 20).
  return TPoint{m.XPos - attachRect.Left - left, m.YPos - attachRect.Top - top};
}

// Popup menus without a screen: the test's script decides, and every menu is
// recorded with its texts and its picture (measured and painted by the same
// code as on the screen, so owner drawing runs here too).
#include "platform/headless/headless_menu.h"

#include <deque>
#include <variant>

#include "platform/core/menu_session.h"
#include "platform/headless/headless.h"

namespace platform::detail {

namespace {

using Answer = std::variant<int, std::function<int(const headless::ShownMenu&)>>;

struct MenuScript {
  std::deque<Answer> answers;
  std::vector<headless::ShownMenu> shown;
};

MenuScript& Script() {
  static MenuScript script;
  return script;
}

}  // namespace

int HeadlessTrackPopupMenu(MenuSession& session) {
  headless::ShownMenu record;
  record.requested = session.Requested();
  record.bounds = session.ScreenBounds();
  record.entries = session.Captions();
  record.picture = session.Picture(-1);

  int choice = headless::kMenuDismiss;
  auto& script = Script();
  if (!script.answers.empty()) {
    Answer answer = std::move(script.answers.front());
    script.answers.pop_front();
    if (auto* index = std::get_if<int>(&answer)) choice = *index;
    else choice = std::get<1>(answer)(record);
  }
  if (!session.Selectable(choice)) choice = headless::kMenuDismiss;

  record.choice = choice;
  if (choice != headless::kMenuDismiss) record.picture = session.Picture(choice);
  script.shown.push_back(std::move(record));
  return choice;
}

void ResetHeadlessMenus() {
  Script().answers.clear();
  Script().shown.clear();
}

}  // namespace platform::detail

namespace platform::headless {

void QueueMenuChoice(int entryIndex) { detail::Script().answers.emplace_back(entryIndex); }

void QueueMenuAction(std::function<int(const ShownMenu&)> action) {
  detail::Script().answers.emplace_back(std::move(action));
}

std::vector<ShownMenu> Menus() { return detail::Script().shown; }

}  // namespace platform::headless

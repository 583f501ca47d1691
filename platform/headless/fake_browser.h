#pragma once
// The scripted stand-in for web pages on the headless backend. Tests describe
// pages in a table (title, timing, errors, frames, what their scripts do);
// a control navigating to an address plays that page, raising the same
// notifications, in the same order, as the WebKit control does. Time is the
// platform clock, so a test moves through a load with headless::Advance.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/browser.h"

namespace platform::fakeweb {

struct FakePage {
  std::string url;             // the address, compared exactly
  std::string title;
  uint32_t commitMs = 10;      // navigation start -> NavigateComplete2 (or the error)
  uint32_t loadMs = 50;        // navigation start -> DocumentComplete
  int32_t status = 200;        // an HTTP error (400 and up) or a navstatus code fails the load
  std::vector<std::string> frames;  // addresses the page loads as frames after it commits
  std::string opensWindow;     // the page's script opens this address once the page has loaded (no player's action)
  bool closesWindow = false;   // the page's script calls window.close() once it has loaded
  // "name=value" cookies the site sets with the page for a day (in the
  // loading control's jar, when the page commits).
  std::vector<std::string> setsCookies;
};

// Adds or replaces a page. "about:blank" exists without an entry; any other
// address without one fails with navstatus::ResourceNotFound, unless the
// environment's CORVANE_HEADLESS_CLICK="<address prefix> <href>" covers it:
// for another process a test starts, addresses under the prefix load as
// plain pages, and the first of them to finish loading clicks <href> once.
void SetPage(const FakePage& page);
void ClearPages();

// What the page's user or script does in a control (each arrives as the
// page's event would, on the next turn of the message loop):
// a click on a link whose href attribute is `rawHref` (an app: link raises
// BeforeNavigate2 with exactly that text), in the top page or in its first frame;
void ClickLink(Browser& control, const std::string& rawHref, bool inFrame = false);
// the pointer over a link whose address is `href` (StatusTextChange with
// it), or off any link (an empty `href`);
void PointAtLink(Browser& control, const std::string& href);
// window.open(url), from the player's click on the page unless not `byPlayer`
// (a script on its own);
void OpenWindow(Browser& control, const std::string& url, bool byPlayer = true);
// the top page's address set by the page (or, with NavigationSource::
// OtherSite, by a frame of another site that the player has clicked);
void NavigateTop(Browser& control, const std::string& url, NavigationSource source = NavigationSource::Page);
// window.close();
void CloseWindow(Browser& control);
// The page's process dies, taking the pages of the control's process group
// (BrowserOptions) with it.
void KillProcess(Browser& control);
// The page's process stops answering (false) or answers again (true);
// Refresh makes it answer (a new process).
void SetResponsive(Browser& control, bool responsive);

// The notice the client put in place of the page (ShowNotice: heading, a
// line break, text; ShowFailureNotice: its line); empty once a page has
// started again.
std::string Notice(Browser& control);

// Cookies. Controls without a session of their own share one jar (emptied
// by ClearPages); Browser::UseOwnSession gives a control its own, and a page
// it opens in a new window shares that. The page's script sets "name=value"
// (a cookie for the session) in its control's jar:
void SetCookie(Browser& control, const std::string& nameValue);
// and the cookies ("a=1; b=2") the last load of `url` carried to the site.
std::string CookiesSentTo(const std::string& url);
// How long Browser::ExportSession takes to answer (0, the default: on the
// next turn of the loop; ClearPages sets it back). The answer holds the jar
// as it was when the export was asked for.
void SetSessionExportMs(uint32_t ms);

// Whether the control's page is muted (follows platform/page_mute.h as a
// WebKit view does).
bool Muted(Browser& control);

// How many times a control loaded an address (navigations that were not
// cancelled), for tests of reloads.
int LoadCount(const std::string& url);

}  // namespace platform::fakeweb

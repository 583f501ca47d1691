// What the cache cleaner asks of WebKit: drop the memory cache and the
// disk-cache index of the shared context and of the game tabs' own
// sessions, so the next page load fetches afresh instead of reading files
// the cleaner removed. Cookies and local storage are other kinds of website
// data and stay.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "platform/gtk/webkit_context.h"

namespace platform::detail {

void ClearWebKitCaches() {
  const auto kinds =
      static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE);
  // The shared context, and each game tab's own session (its memory cache).
  std::vector<WebKitWebContext*> contexts = LiveWebContexts();
  if (std::find(contexts.begin(), contexts.end(), SharedWebContext()) == contexts.end())
    contexts.push_back(SharedWebContext());
  for (WebKitWebContext* context : contexts) {
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
    // A timespan of 0 clears everything, however old.
    if (manager) webkit_website_data_manager_clear(manager, kinds, 0, nullptr, nullptr, nullptr);
  }
}

}  // namespace platform::detail

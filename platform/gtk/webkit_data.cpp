// What the cache cleaner asks of WebKit: drop the memory cache and the
// disk-cache index of the one shared context, so the next page load fetches
// afresh instead of reading files the cleaner removed. Cookies and local
// storage are other kinds of website data and stay.
#include <webkit2/webkit2.h>

#include "platform/gtk/webkit_context.h"

namespace platform::detail {

void ClearWebKitCaches() {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(SharedWebContext());
  if (!manager) return;
  const auto kinds =
      static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE);
  // A timespan of 0 clears everything, however old.
  webkit_website_data_manager_clear(manager, kinds, 0, nullptr, nullptr, nullptr);
}

}  // namespace platform::detail

#pragma once
// The game site's and the statistics service's addresses: built in, and
// replaceable at run time (CORVANE_SITE_BASE_URL, CORVANE_STATS_BASE_URL) so
// that a test can serve the site on a port of its own.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// `text` when it is exactly "http://HOST" or "https://HOST" with an optional
// ":PORT" (1 to 65535): a host name, an IPv4 address or a bracketed IPv6
// address, with no user, path, query, fragment or trailing slash. The scheme
// and host come back in lower case, the port as a plain number.
std::optional<std::string> ValidSiteAddress(std::string_view text);

// The address the environment variable `variable` (its `value`, null when it
// is unset) asks for when it is valid, else `builtIn`; a value that is set but
// not valid is named on `complaints` (when not null) with the address used
// instead. An empty value counts as unset.
std::string SiteAddressSetting(const char* variable, const char* value, const std::string& builtIn,
                               std::FILE* complaints);

}  // namespace app

#pragma once
// One GET run in corvane-http (http_client.cpp), shared by the version
// check's GetText and the URL cache's downloads. Internal to platform/.
#include <string>

#include "platform/http.h"

namespace platform::http::detail {

struct HelperReply {
  long status = 0;
  std::string contentType;
  std::string body;
};

// Throws HttpError when there is no reply (no connection, a transfer error,
// too large, cancelled); an error status is a reply. `limits.cancel` is
// looked at once a second; a readable `wakeFd` cancels at once.
HelperReply RunGet(const std::string& url, const Limits& limits, int wakeFd = -1);

}  // namespace platform::http::detail

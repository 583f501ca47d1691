#include "platform/threads.h"

#include <pthread.h>

namespace platform {

void SetCurrentThreadName(const std::string& name) {
  // The kernel keeps 15 bytes plus the terminator; longer names are refused.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform

#pragma once
// The names the program is known by: its title and the window classes and
// message that other instances and the site look for.
#include <cstdint>

namespace app {

constexpr const char* kAppTitle = "Corvane微端";
constexpr const char* kMainWindowClass = "TFFrmMain";
constexpr const char* kDeskIconWindowClass = "TFFrmDeskIcon";
constexpr uint32_t kDeskIconMessage = 2051;

}  // namespace app

#pragma once
// Starting other programs without a shell. Internal to platform/.
#include <string>
#include <vector>

namespace platform::detail {

// Starts `program` (looked up on PATH when it has no slash) with `args`,
// detached: nobody waits for it and it never becomes a zombie. True when the
// program could be executed.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform::detail

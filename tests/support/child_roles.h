// Between the shared part of the child processes and each system's part.
#pragma once

#include <string>

namespace testsupport {

// The exit status of a child asked to play a role nobody registered.
constexpr int kNoSuchRole = 125;

// Plays the registered role `name` and gives its exit status.
int PlayRole(const std::string& name);

}  // namespace testsupport

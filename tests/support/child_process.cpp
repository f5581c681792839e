// The roles a child can play, shared by both systems' child processes.
#include "child_process.h"
#include "child_roles.h"

#include <map>

namespace testsupport {
namespace {

std::map<std::string, ChildRole>& Roles()
{
    static std::map<std::string, ChildRole> roles;
    return roles;
}

}  // namespace

bool RegisterChildRole(const char* name, ChildRole role)
{
    return Roles().emplace(name, role).second;
}

int PlayRole(const std::string& name)
{
    const auto found = Roles().find(name);
    return found == Roles().end() ? kNoSuchRole : found->second();
}

}  // namespace testsupport

// What only the Windows tests need of the system beyond test_system.h:
// symbolic links and folders given to another owner. Each gives
// ERROR_SUCCESS only where it really took, as some systems (wine among
// them) report success and do nothing.
#pragma once

#include <windows.h>

#include <filesystem>

namespace testsupport {

// Makes `link` a symbolic link to `target`, to a folder or to a file, where
// this user may (developer mode or administrator).
DWORD MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target, bool folder);

// Gives `folder` to the well-known account or group `owner`; a user may give
// a folder to others only with the privilege to restore files.
DWORD GiveFolderTo(const std::filesystem::path& folder, WELL_KNOWN_SID_TYPE owner);

}  // namespace testsupport

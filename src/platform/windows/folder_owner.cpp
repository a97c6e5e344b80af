/*
 * Decides whether a folder's owner is someone else by comparing its owner SID with two SIDs from
 * the process token: the user and the default owner for new objects. A match with either one makes
 * the folder the user's own.
 */
#include "platform/windows/folder_owner.h"

#include <aclapi.h>
#include <windows.h>

#include <vector>

namespace cnfconv::platform {
namespace {

// One piece of the process token's information, or nothing.
std::vector<BYTE> token_information(HANDLE token, TOKEN_INFORMATION_CLASS which) {
  // The first call has no buffer and only yields the size, which varies with the length of the SID
  // that follows the structure.
  DWORD size = 0;
  (void)::GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<BYTE> data(size);
  if (size == 0 || ::GetTokenInformation(token, which, data.data(), size, &size) == 0) {
    data.clear();
  }
  return data;
}

}  // namespace

bool owned_by_another(const std::string& path) {
  PSID owner = nullptr;
  // The owner SID points into this descriptor, so it is freed only after the last comparison.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::string folder = path.empty() ? "." : path;
  if (::GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // An owner that cannot be compared with the user is taken for another.
  bool another = owner != nullptr;
  HANDLE token = nullptr;
  if (owner != nullptr && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
    const std::vector<BYTE> user = token_information(token, TokenUser);
    const std::vector<BYTE> default_owner = token_information(token, TokenOwner);
    // Information that could not be read is empty and matches nothing, so if both reads fail the
    // folder counts as another's.
    const auto is = [owner](const std::vector<BYTE>& data, auto member) {
      return !data.empty() && ::EqualSid(owner, member(data.data())) != 0;
    };
    another =
        !is(user, [](const BYTE* d) { return reinterpret_cast<const TOKEN_USER*>(d)->User.Sid; }) &&
        !is(default_owner,
            [](const BYTE* d) { return reinterpret_cast<const TOKEN_OWNER*>(d)->Owner; });
    ::CloseHandle(token);
  }
  ::LocalFree(descriptor);
  return another;
}

}  // namespace cnfconv::platform

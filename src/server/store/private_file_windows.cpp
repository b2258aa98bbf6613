// Private files on Windows: files and directories carry a protected access
// list with one entry, full access for the current user, so that nothing is
// inherited from the folders above. Files are flushed before they are closed
// and replaced by one move that writes through.
#include <windows.h>

#include <vector>

#include "common/windows_handle.hpp"
#include "server/store/private_file.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// The access list "the current user, full access, nobody else", with a
// security descriptor that carries it, protected from inheritance. For a
// directory the entry is inherited by everything created inside.
class UserOnlyAccess {
 public:
  explicit UserOnlyAccess(bool directory) {
    if (!build(directory)) error_ = last_error();
  }
  // The descriptor points into this object's own buffers.
  UserOnlyAccess(const UserOnlyAccess&) = delete;
  UserOnlyAccess& operator=(const UserOnlyAccess&) = delete;

  const std::error_code& error() const { return error_; }
  PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }

  bool build(bool directory) {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return false;
    const WindowsHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    user_.resize(size / sizeof(DWORD) + 1);
    if (!::GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size)) return false;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    acl_.resize(acl_size / sizeof(DWORD) + 1);
    const DWORD inheritance = directory ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    attributes_ = {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
    return ::InitializeAcl(acl(), acl_size, ACL_REVISION) &&
           ::AddAccessAllowedAceEx(acl(), ACL_REVISION, inheritance, FILE_ALL_ACCESS, sid) &&
           ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl(), FALSE) &&
           ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }

  std::error_code error_;
  // DWORD elements keep the token's and the list's structures aligned.
  std::vector<DWORD> user_;
  std::vector<DWORD> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

std::error_code write_all(HANDLE file, std::string_view contents) {
  while (!contents.empty()) {
    const DWORD chunk = contents.size() < (DWORD{1} << 30) ? static_cast<DWORD>(contents.size()) : DWORD{1} << 30;
    DWORD written = 0;
    if (!::WriteFile(file, contents.data(), chunk, &written, nullptr)) return last_error();
    contents.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::error_code create_private_directories(const fs::path& directory) {
  if (directory.empty()) return {};
  std::error_code error;
  if (fs::is_directory(directory, error)) return {};
  if (const fs::path parent = directory.parent_path(); parent != directory) {
    if (auto failed = create_private_directories(parent)) return failed;
  }
  UserOnlyAccess access(true);
  if (access.error()) return access.error();
  if (!::CreateDirectoryW(directory.c_str(), access.attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return last_error();
  }
  return {};
}

std::error_code write_private_file(const fs::path& path, std::string_view contents) {
  UserOnlyAccess access(false);
  if (access.error()) return access.error();
  WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC, 0, access.attributes(), CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  std::error_code error;
  // A file left behind by an earlier run keeps its old access list when it is
  // truncated; it gets the private one before anything is written.
  if (!::SetKernelObjectSecurity(file.get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 access.descriptor())) {
    error = last_error();
  }
  if (!error) error = write_all(file.get(), contents);
  if (!error && !::FlushFileBuffers(file.get())) error = last_error();
  if (const auto closed = file.close(); !error) error = closed;
  if (error) ::DeleteFileW(path.c_str());
  return error;
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return {};
}

}  // namespace tarn::server

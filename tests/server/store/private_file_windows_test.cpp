// Private files on Windows: the access lists read back from the files and
// folders themselves.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/store/private_file.hpp"
#include "support/temp_directory.hpp"

namespace tarn::server {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The current user's SID in its text form ("S-1-5-21-...").
std::string current_user() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<DWORD> user(size / sizeof(DWORD) + 1);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
  ::CloseHandle(token);
  LPSTR text = nullptr;
  EXPECT_TRUE(::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text));
  std::string sid = text;
  ::LocalFree(text);
  return sid;
}

// The access list of a file or folder in the security descriptor language,
// e.g. "D:P(A;;FA;;;S-1-5-21-...)": "P" protected from inheritance, then one
// "(type;flags;rights;;;who)" entry each.
std::string access_list(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, nullptr, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return "unreadable: " + std::to_string(read);
  LPSTR text = nullptr;
  std::string result = "unconvertible";
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
    result = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return result;
}

// The entries of an access list other than full access for the current user
// ("FA" rights, with the given inheritance flags), each as "(type;flags;rights;;;who)".
// Wine keeps no access lists of its own: it shows the file's Unix mode as
// entries for the owner and everyone, and always adds full access for the
// system account (SY), which is left out here too.
std::vector<std::string> entries_beyond_the_user(const std::string& list, const std::string& flags) {
  std::vector<std::string> others;
  const std::string user = "(A;" + flags + ";FA;;;" + current_user() + ")";
  const std::string system = "(A;" + flags + ";FA;;;SY)";
  bool user_seen = false;
  for (std::size_t at = list.find('('); at != std::string::npos; at = list.find('(', at + 1)) {
    const std::string entry = list.substr(at, list.find(')', at) + 1 - at);
    if (entry == user) {
      user_seen = true;
    } else if (entry != system) {
      others.push_back(entry);
    }
  }
  if (!user_seen) others.push_back("no full access for the current user");
  return others;
}

// Gives everyone full access, as a file made by another program might.
void open_to_everyone(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;FA;;;WD)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
  std::wstring name = path.native();
  EXPECT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                                    nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(descriptor);
  ASSERT_NE(access_list(path).find(";;;WD)"), std::string::npos) << access_list(path);
}

const std::vector<std::string> kNone;

TEST(PrivateFile, FilesAndNewFoldersGrantOnlyTheCurrentUser) {
  testing::TempDirectory dir("tarn-private-");
  const fs::path data = dir.path() / "Tarn" / "nested";
  open_to_everyone(dir.path());
  ASSERT_FALSE(create_private_directories(data));
  EXPECT_EQ(entries_beyond_the_user(access_list(dir.path() / "Tarn"), "OICI"), kNone);
  EXPECT_EQ(entries_beyond_the_user(access_list(data), "OICI"), kNone);
  EXPECT_NE(access_list(dir.path()).find(";;;WD)"), std::string::npos) << "a folder that existed was changed";

  const fs::path partial = data / "devices.partial";
  const std::string contents = std::string("{\"secret\":\"k\"}\r\n\0end", 20);
  ASSERT_FALSE(write_private_file(partial, contents));
  EXPECT_EQ(entries_beyond_the_user(access_list(partial), ""), kNone);
  EXPECT_EQ(read_file(partial), contents);

  // The replace keeps the private file's own list, whatever the old target had.
  const fs::path store = data / "devices.json";
  std::ofstream(store) << "old";
  open_to_everyone(store);
  ASSERT_FALSE(replace_file(partial, store));
  EXPECT_EQ(read_file(store), contents);
  EXPECT_EQ(entries_beyond_the_user(access_list(store), ""), kNone);
  EXPECT_FALSE(fs::exists(partial));
}

TEST(PrivateFile, FileLeftOpenToEveryoneIsMadePrivateWhenRewritten) {
  testing::TempDirectory dir("tarn-private-");
  const fs::path path = dir.path() / "devices.partial";
  std::ofstream(path) << "a longer file from an earlier run";
  open_to_everyone(path);
  ASSERT_FALSE(write_private_file(path, "new"));
  EXPECT_EQ(entries_beyond_the_user(access_list(path), ""), kNone);
  EXPECT_EQ(read_file(path), "new");
}

TEST(PrivateFile, FailuresAreErrorsAndLeaveNothingBehind) {
  testing::TempDirectory dir("tarn-private-");
  EXPECT_TRUE(write_private_file(dir.path() / "absent" / "devices.partial", "x"));
  EXPECT_TRUE(replace_file(dir.path() / "absent.partial", dir.path() / "devices.json"));
  // A file where a folder should be.
  std::ofstream(dir.path() / "blocked") << "file";
  EXPECT_TRUE(create_private_directories(dir.path() / "blocked" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarn::server

// The Windows resources are written by CMake from the project's version;
// they are linked only by a Windows build, so here their text is checked.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened yields an empty string, so the searches for expected text fail
// rather than the read itself.
std::string read(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(WindowsResource, IconGroupVersionBlockAndManifest) {
  const std::string rc = read(TARN_WINDOWS_RESOURCE_DIR "/tarn.rc");
  // Each entry is searched for on its own, so the order of entries is not checked. The adjacent
  // literals from CompanyName to END join into one string, so those lines must follow each other
  // exactly. A new project version has to be entered here in both its comma and its dotted form.
  const char* expected_lines[] = {
      "LANGUAGE 0x09, 0x01\n",
      "32512 ICON \"icons/icon.ico\"\n",
      "1 24 \"tarn.exe.manifest\"\n",
      "FILEVERSION 0,1,1,0\n",
      "PRODUCTVERSION 0,1,1,0\n",
      "FILEFLAGSMASK 0x3F\n",
      "FILEFLAGS 0x0\n",
      "FILEOS 0x40004\n",
      "FILETYPE 0x1\n",
      "    BLOCK \"000004b0\"\n",
      "      VALUE \"CompanyName\", \"brostavend\"\n"
      "      VALUE \"FileDescription\", \"Tarn\"\n"
      "      VALUE \"FileVersion\", \"0.1.1\"\n"
      "      VALUE \"ProductName\", \"Tarn\"\n"
      "      VALUE \"ProductVersion\", \"0.1.1\"\n"
      "    END\n",
      "    VALUE \"Translation\", 0x0000, 0x04B0\n",
  };
  for (const char* line : expected_lines) EXPECT_NE(rc.find(line), std::string::npos) << line << "\nin:\n" << rc;
  // No other resource kinds.
  for (const char* kind : {"STRINGTABLE", "DIALOG", "MENU"}) EXPECT_EQ(rc.find(kind), std::string::npos) << kind;

  const std::string manifest = read(TARN_WINDOWS_RESOURCE_DIR "/tarn.exe.manifest");
  // Windows loads version 6 of the common controls only for a program whose manifest asks for it.
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "type=\"win32\"",
                           "processorArchitecture=\"*\"", "language=\"*\"", "publicKeyToken=\"6595b64144ccf1df\""}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  // This is a plain substring search, so one of these words even inside an XML comment would fail
  // the test.
  for (const char* absent : {"requestedExecutionLevel", "dpiAware", "compatibility"}) {
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
  // The first and last match coincide only when the element does not occur twice.
  EXPECT_EQ(manifest.find("<dependency>"), manifest.rfind("<dependency>"));
}

}  // namespace

/*
 * Checks how one token is kept on disk together with the URL it belongs to: saved, loaded back
 * only for exactly that URL, and cleared. Each test first points the data directory at a place of
 * its own, since the functions under test take no path and find the file through the environment.
 * Failures to save come back as error texts, while a file that cannot be used simply loads as no
 * token.
 */
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "service/credentials.hpp"
#include "service_fixture.hpp"

namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  // A failed stat gives a value that the masked result below can never have, so a missing file
  // fails every mode comparison.
  if (stat(path.c_str(), &info) != 0) return 07777;
  return info.st_mode & 0777;
}

TEST(Credentials, SaveCreatesTheDirectoriesAndAPrivateFourLineFile) {
  TempAppData appdata;
  ASSERT_FALSE(std::filesystem::exists(appdata.auth_file().parent_path()));
  ASSERT_TRUE(save_stored_token("https://h/api/overlay/me", "t\"o\\k"));
  EXPECT_EQ(mode_of(appdata.auth_file()), 0600u);
  EXPECT_EQ(file_text(appdata.auth_file()),
            "{\n  \"token\": \"t\\\"o\\\\k\",\n  \"me_url\": \"https://h/api/overlay/me\"\n}\n");
  EXPECT_EQ(load_stored_token("https://h/api/overlay/me"), "t\"o\\k");
  // Byte for byte: no normalisation of the URL.
  EXPECT_EQ(load_stored_token("https://h/api/overlay/me/"), std::nullopt);
  EXPECT_EQ(load_stored_token("https://H/api/overlay/me"), std::nullopt);
  clear_stored_token();
  EXPECT_FALSE(std::filesystem::exists(appdata.auth_file()));
  clear_stored_token();  // no file: ignored
  EXPECT_EQ(load_stored_token("https://h/api/overlay/me"), std::nullopt);
}

TEST(Credentials, SaveReplacesAnOpenFileWithAPrivateOne) {
  TempAppData appdata;
  write_file(appdata.auth_file(), "{\"token\": \"old\", \"me_url\": \"u\"}");
  // Set explicitly, whatever the umask, so that 0600 after the save cannot be left over from the
  // old file.
  chmod(appdata.auth_file().c_str(), 0644);
  ASSERT_TRUE(save_stored_token("u", ""));
  EXPECT_EQ(mode_of(appdata.auth_file()), 0600u);
  EXPECT_EQ(load_stored_token("u"), "");  // an empty token is a token
}

TEST(Credentials, InvalidFilesGiveNoToken) {
  TempAppData appdata;
  const char* files[] = {
      R"({"token": "t"})",
      R"({"token": 5, "me_url": "u"})",
      R"({"token": "t", "token": "t", "me_url": "u"})",
      "{\n  \"token\": \"t\",\n  \"me_u",  // cut short while being written
      "",
      // A token that could never be sent: the installation links again.
      R"({"token": "t\n", "me_url": "u"})",
      R"({"token": "a\u0000b", "me_url": "u"})",
  };
  for (const char* text : files) {
    write_file(appdata.auth_file(), text);
    EXPECT_EQ(load_stored_token("u"), std::nullopt) << text;
    EXPECT_EQ(file_text(appdata.auth_file()), text);  // left as it is
  }
  // Unknown members, even nested ones, and another order of the keys do not matter.
  write_file(appdata.auth_file(), R"({"extra": {"a": [1]}, "me_url": "u", "token": "t", "more": null})");
  EXPECT_EQ(load_stored_token("u"), "t");
}

TEST(Credentials, WithoutADataDirectoryNothingIsStored) {
  NoDataDirectory no_data_directory;
  EXPECT_EQ(load_stored_token("u"), std::nullopt);
  const auto saved = save_stored_token("u", "t");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "APPDATA is unavailable");
  // Nothing to compare here: the call only has to return without a data directory.
  clear_stored_token();
}

TEST(Credentials, SaveReportsTheSystemError) {
  TempDir dir;
  write_file(dir.path / "file", "x");
  ScopedEnv appdata("APPDATA", (dir.path / "file").string());  // a file where a directory should be
  const auto saved = save_stored_token("u", "t");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Not a directory");
}

}  // namespace

/*
 * Writes a series of user-dirs.dirs files into a temporary home and checks how the downloads
 * folder is labelled: shortened to ~ inside the home, in full outside it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dirs.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(DownloadsLabel, NamesTheDesktopsFolderFromHomeOrInFull) {
  testing::TempHome home;
  testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  fs::create_directories(home.Path() / ".config");
  // The last folder only shares the home's leading characters, so a plain prefix test would
  // wrongly give "~-other/dl".
  struct Case {
    std::string configured, label;
  } cases[] = {
      {"", "~/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", "~/下载"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "~"},
      {"XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n", "/srv/incoming"},
      {"XDG_DOWNLOAD_DIR=\"" + home.Path().string() + "-other/dl\"\n",
       home.Path().string() + "-other/dl"},
  };
  for (const auto& c : cases) {
    testing::WriteBytes(home.Path() / ".config" / "user-dirs.dirs", c.configured);
    EXPECT_EQ(DownloadsDirLabel(), c.label) << c.configured;
  }
}

}  // namespace
}  // namespace corvane::platform

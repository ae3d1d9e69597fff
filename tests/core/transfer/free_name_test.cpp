/*
 * Checks where a name gets its number and how the first free name in a local folder is found,
 * which is what keeps a download from replacing an entry.
 */
#include "core/transfer/free_name.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_home.h"

namespace corvane::transfer {
namespace {

namespace fs = std::filesystem;

TEST(FreeName, TheNumberGoesBeforeTheExtensionAsBrowsersPutIt) {
  // A leading dot starts no extension, so .bashrc is numbered at its end. A .tar before the last
  // suffix stays joined to it, unless it is the whole stem as in .tar.gz. Folder names are not
  // split.
  struct Case {
    std::string name;
    bool folder;
    std::string numbered;
  } cases[] = {
      {"report.pdf", false, "report (1).pdf"},
      {"noext", false, "noext (1)"},
      {"a.tar.gz", false, "a (1).tar.gz"},
      {"logs.tar.zst", false, "logs (1).tar.zst"},
      {"x.gz", false, "x (1).gz"},
      {"v1.2.txt", false, "v1.2 (1).txt"},
      {".bashrc", false, ".bashrc (1)"},
      {".config.json", false, ".config (1).json"},
      {"ends.", false, "ends. (1)"},
      {".tar.gz", false, ".tar (1).gz"},
      {"照片.jpeg", false, "照片 (1).jpeg"},
      {"site.d", true, "site.d (1)"},
      {"a.tar.gz", true, "a.tar.gz (1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberedName(c.name, 1, c.folder), c.numbered) << c.name;
  }
  EXPECT_EQ(NumberedName("a.txt", 12, false), "a (12).txt");
}

TEST(FreeName, TheFirstNameNoEntryHoldsIsChosenDanglingLinksIncluded) {
  testing::TempDir dir;
  const std::string d = dir.Path().string();
  EXPECT_EQ(FreeLocalPath(d, "a.txt", false), (dir.Path() / "a.txt").string());
  testing::WriteBytes(dir.Path() / "a.txt", "x");
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "a (1).txt");
  // A file, a dangling link and now a folder hold the plain name, 1 and 2, so 3 is the first free
  // number.
  fs::create_directory(dir.Path() / "a (2).txt");
  EXPECT_EQ(FreeLocalPath(d, "a.txt", false), (dir.Path() / "a (3).txt").string());
  EXPECT_EQ(FreeLocalPath(d, "a.txt", true), (dir.Path() / "a.txt (1)").string());
}

}  // namespace
}  // namespace corvane::transfer

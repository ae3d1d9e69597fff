#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::testing {

// A fresh directory under the system's temp dir, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

// Points HOME at a fresh temp dir for the life of the object, then puts the old value back.
class TempHome {
 public:
  TempHome();
  ~TempHome();

  const std::filesystem::path& Path() const { return dir.Path(); }
  std::filesystem::path DataDir() const { return dir.Path() / ".corvane"; }

 private:
  TempDir dir;
  std::optional<std::string> oldHome;
};

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace corvane::testing

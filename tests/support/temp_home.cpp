/*
 * Temp directories and a replaced HOME for tests, with helpers that read and write whole files as
 * raw bytes.
 */
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace corvane::testing {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so pattern itself becomes the new directory's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing from a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

TempHome::TempHome() {
  if (const char* home = std::getenv("HOME")) {
    oldHome = home;
  }
  ::setenv("HOME", dir.Path().c_str(), 1);
}

TempHome::~TempHome() {
  // An unset HOME is unset again, not left as an empty string.
  if (oldHome) {
    ::setenv("HOME", oldHome->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace corvane::testing

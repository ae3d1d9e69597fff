/*
 * Describes, names and removes local files, taking each listed entry's status without following
 * links, so that a link is reported as itself. List turns the entries into rows through entryFor,
 * which uses Join for the path and IsDir to see through a link, and sorts once at the end. Nothing
 * is kept between calls, and system failures come back as errors that name the path.
 */
#include "session/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/sftp/format_size.h"

namespace corvane::session::local_files {
namespace {

namespace fs = std::filesystem;

util::Error systemError(std::string_view what, const std::string& path, int code) {
  return util::Error(std::string(what) + " " + path + ": " + std::strerror(code));
}

util::TimePoint modTimeOf(const struct stat& st) {
  return util::TimePoint(std::chrono::duration_cast<util::TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// `st` must come from a call that does not follow links, or the link test below could never hold.
sftp::FileEntry entryFor(const std::string& dir, const std::string& name, const struct stat& st) {
  sftp::FileEntry e;
  e.Name = name;
  e.Path = Join(dir, name);
  e.Size = st.st_size;
  e.IsDir = S_ISDIR(st.st_mode);
  if (!e.IsDir && S_ISLNK(st.st_mode)) {
    e.IsDir = IsDir(e.Path);
  }
  e.Mode = sftp::ModeText(st.st_mode);
  e.ModTime = modTimeOf(st);
  e.SizeHuman = sftp::FormatSize(e.Size, e.IsDir);
  return e;
}

}  // namespace

util::Result<std::vector<sftp::FileEntry>> List(const std::string& dir) {
  // The deleter closes the directory on each return path; a null handle is never passed to it.
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) {
    return std::unexpected(systemError("open", dir, errno));
  }
  std::vector<sftp::FileEntry> rows;
  while (dirent* d = ::readdir(handle.get())) {
    std::string name = d->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat st {};
    // Looking the name up relative to the open directory keeps the lookup in it even if its path
    // is renamed meanwhile. An entry deleted since readdir fails here and is skipped.
    if (::fstatat(::dirfd(handle.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    rows.push_back(entryFor(dir, name, st));
  }
  sftp::SortEntries(rows);
  return rows;
}

util::Result<util::TimePoint> ModTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::unexpected(systemError("stat", path, errno));
  }
  return modTimeOf(st);
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Parent(const std::string& path) {
  fs::path p(path);
  if (p.has_relative_path() && !p.has_filename()) {
    p = p.parent_path();  // "/a/b/" names "/a/b"
  }
  // "/a/b" gives "/a", "/a" gives "/" and "/" gives itself; a bare "a" gives an empty string.
  return p.has_relative_path() ? p.parent_path().string() : p.root_path().string();
}

std::string Join(const std::string& dir, const std::string& name) {
  // An absolute `name` replaces `dir` altogether.
  return (fs::path(dir) / name).string();
}

util::Status Remove(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // unlinks a link rather than descending through it
  // A path that does not exist is no error to remove_all, so removing twice succeeds.
  if (ec) {
    return util::Fail("remove " + path + ": " + ec.message());
  }
  return {};
}

}  // namespace corvane::session::local_files

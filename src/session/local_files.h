#pragma once

#include <string>
#include <vector>

#include "core/sftp/file_entry.h"
#include "core/util/error.h"
#include "core/util/timestamp.h"

// The file panel's view of the local file system, in the same rows as a remote listing.
namespace corvane::session::local_files {

// The directory's rows, sorted as remote rows are. An entry whose status cannot be read is left
// out; a link counts as a directory when its target is one.
util::Result<std::vector<sftp::FileEntry>> List(const std::string& dir);

// The modification time, links followed.
util::Result<util::TimePoint> ModTime(const std::string& path);

// True when the path, links followed, is a directory.
bool IsDir(const std::string& path);

// The parent directory; a root is its own parent.
std::string Parent(const std::string& path);

std::string Join(const std::string& dir, const std::string& name);

// Removes a file, or a directory with everything inside; a link inside is removed itself, never
// followed.
util::Status Remove(const std::string& path);

}  // namespace corvane::session::local_files

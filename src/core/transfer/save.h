#pragma once

#include <string>
#include <string_view>

#include "core/sftp/client.h"
#include "core/util/error.h"

// Saving an edited file back where it came from, so that the file never stands half-written.
namespace corvane::transfer {

enum class SaveMethod {
  // Written beside the file and moved over it: at every moment the file holds the old or the
  // new content, whole.
  Replaced,
  // Written into the file itself, because the directory takes no new file from us or the file
  // belongs to someone else (a replacement would change its owner).
  InPlace,
};

// Saves `content` at `path`, following a symbolic link to the file it names; a file that does not
// exist yet is created. The replacement keeps the permission bits of the file it replaces. A file
// its bits keep us from writing is refused ("文件是只读的") and left as it was. A remote save
// first removes the temporaries an earlier save of the same file left beside it.
util::Result<SaveMethod> SaveRemoteFile(sftp::Client& client, const std::string& path,
                                        std::string_view content);
util::Result<SaveMethod> SaveLocalFile(const std::string& path, std::string_view content);

}  // namespace corvane::transfer

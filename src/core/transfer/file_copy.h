#pragma once

#include <cstdint>
#include <string>

#include "core/sftp/client.h"
#include "core/transfer/progress.h"
#include "core/transfer/task.h"

namespace corvane::transfer {

// What copying the files of one task needs.
struct CopyJob {
  sftp::Client& client;
  Task& task;
  ProgressMeter& progress;
  int maxChannels;  // the most SFTP channels one file may use at once
};

// Copies one file to `target`, which must not exist yet: it is created there. A large file on a
// link with a long round trip goes over several channels at once (see LanesFor). On failure
// `target` may be left partly written: the caller removes it.
util::Status UploadFile(const CopyJob& job, const std::string& localPath,
                        const std::string& target);
util::Status DownloadFile(const CopyJob& job, const std::string& remotePath, std::uint64_t size,
                          const std::string& target);

}  // namespace corvane::transfer

#pragma once

#include "core/transfer/file_copy.h"

// A single file's task. The copy is written under a temporary name beside the target; an upload
// then replaces whatever file had the target's name, so the old content stays whole until the
// new one is, and a download takes the next free name instead of replacing anything. A failed or
// cancelled copy takes its temporary file away again.
namespace corvane::transfer {

util::Status UploadSingle(const CopyJob& job);
util::Status DownloadSingle(const CopyJob& job);

}  // namespace corvane::transfer

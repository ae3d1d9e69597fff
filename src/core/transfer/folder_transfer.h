#pragma once

#include "core/transfer/file_copy.h"

// A folder's task: the whole tree under the folder (see Tree for what is left out). The worker
// first walks the folder, which gives the task its TotalBytes and FileCount, then builds the
// copy under a temporary name beside the target and gives it the target's name only once every
// file is in it, so a half-copied folder never stands under the final name. An upload fails with
// "目标已存在: <path>" when an entry of the target's name exists (before copying anything or,
// should the entry appear meanwhile, at the end), unless the user chose to merge into a folder
// there (Task::MergeIntoExisting). A download never replaces: it takes the next free name. A
// failed or cancelled copy takes away what it had made.
namespace corvane::transfer {

util::Status UploadFolder(const CopyJob& job);
util::Status DownloadFolder(const CopyJob& job);

}  // namespace corvane::transfer

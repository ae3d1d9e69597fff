#pragma once

#include <string>
#include <string_view>

#include "core/sftp/client.h"
#include "core/transfer/task.h"
#include "core/util/error.h"

// A copy is written under a temporary name beside its target and given the target's name only
// once complete, so no half-written file ever stands under the final name.
namespace corvane::transfer {

// ".<name>.corvane-<12 hex digits>.part": hidden, recognisably ours, and random, so it meets no
// other entry (it is also created exclusively).
std::string TempName(std::string_view name);

// The path of a temporary name beside `target`, in the same directory.
std::string LocalTempBeside(const std::string& target);
std::string RemoteTempBeside(const std::string& target);

// "目标已存在: <path>", of kind AlreadyExists.
util::Error TargetExists(const std::string& path);

// Puts the complete file `temp` in place of the remote `target`, replacing a file there, whose
// permission bits the new one takes over. On failure `temp` is removed, unless the old file was
// already gone: then it stays, the only copy, and the error names it.
util::Status ReplaceRemote(sftp::Client& client, const std::string& temp,
                           const std::string& target);

// Gives `temp` (a file or a folder) the name `target`, never replacing anything there.
util::Status MoveLocalNoReplace(const std::string& temp, const std::string& target);
util::Status MoveRemoteNoReplace(sftp::Client& client, const std::string& temp,
                                 const std::string& target);

// Gives the local `temp` the name `target`, or, when an entry holds that name, the next free
// numbered name beside it (see FreeLocalPath); returns the path it got.
util::Result<std::string> MoveLocalToFreeName(const std::string& temp, const std::string& target,
                                              bool folder);

// The task's local path, read under its lock: a download's may change as it is published.
std::string LocalPathOf(const Task& task);
// Publishes a download's complete `temp` as MoveLocalToFreeName does and notes the path it got
// in the task.
util::Status PublishDownload(Task& task, const std::string& temp, bool folder);

}  // namespace corvane::transfer

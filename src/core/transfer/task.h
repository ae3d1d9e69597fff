#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/util/timestamp.h"

namespace corvane::transfer {

using TaskType = std::string;
inline constexpr std::string_view TaskUpload = "上传";
inline constexpr std::string_view TaskDownload = "下载";

using TaskStatus = std::string;
inline constexpr std::string_view StatusWaiting = "等待中";
inline constexpr std::string_view StatusRunning = "传输中";
inline constexpr std::string_view StatusCompleted = "已完成";
inline constexpr std::string_view StatusFailed = "失败";
inline constexpr std::string_view StatusCancelled = "已取消";

// One upload or download of a file or of a whole folder. `mu` guards every field but
// TransferredBytes, which the copying worker adds to atomically and readers read without the
// lock. For a folder, TotalBytes, TransferredBytes and Percent cover every file in it.
struct Task {
  std::string ID;
  TaskType Type;
  std::string FileName;
  std::string LocalPath;
  std::string RemotePath;  // "/"-separated
  std::int64_t TotalBytes = 0;
  std::atomic<std::int64_t> TransferredBytes = 0;
  double SpeedBytesSec = 0;
  std::string SpeedHuman;
  float Percent = 0;
  TaskStatus Status;
  std::string ErrorMsg;
  util::TimePoint CreatedAt{};
  util::TimePoint FinishedAt{};
  bool IsFolder = false;  // set when queued, never changed
  // A folder upload whose target folder exists merges into it, each file replacing its namesake,
  // instead of failing; set when queued, never changed.
  bool MergeIntoExisting = false;
  // Files to copy: 1 for a file. A folder's count, like its TotalBytes, is 0 until the worker
  // has walked the folder, which it does before copying anything.
  int FileCount = 0;
  int FilesDone = 0;  // files copied completely
  mutable std::shared_mutex mu;
};

using TaskCallback = std::function<void(const std::shared_ptr<Task>&)>;

}  // namespace corvane::transfer

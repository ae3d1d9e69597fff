#pragma once

#include <cstdint>
#include <string>

namespace corvane::sftp {

// "--" for a directory, "%d B" below 1024, else one decimal and a unit: "1.5 KB", "1.0 MB".
std::string FormatSize(std::int64_t size, bool isDir);

}  // namespace corvane::sftp

// Feeds arbitrary bytes, as a server's /proc files may hold, through the process line parsers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/util/proc_stat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)corvane::util::ParseProcStat(bytes);
  (void)corvane::util::ParsePidList(bytes);
  return 0;
}

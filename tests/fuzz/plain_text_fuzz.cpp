// Feeds arbitrary program output through the session log's plain text filter, whole and cut in
// two at a point the input chooses: both must give the same text, free of escape characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit/terminal/plain_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const size_t cut = data[0] % size;
  const int cols = data[0] % 5 == 0 ? 0 : data[0] % 97;  // wrapping, mostly, at some width
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  corvane::toolkit::terminal::PlainText whole;
  std::string once = whole.Feed(bytes, cols);
  once += whole.Finish();
  corvane::toolkit::terminal::PlainText pieces;
  std::string split = pieces.Feed(bytes.substr(0, cut), cols);
  split += pieces.Feed(bytes.substr(std::min(cut, bytes.size())), cols);
  split += pieces.Finish();
  if (once != split || once.find('\x1b') != std::string::npos) {
    std::abort();
  }
  return 0;
}

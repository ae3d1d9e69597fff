// Feeds arbitrary server output through the terminal engine over the real libvterm, in pieces
// and with resizes, then searches, selects and encodes input over what it left.
#include <cstddef>
#include <cstdint>

#include "fuzz/terminal_engine_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::toolkit::terminal::fuzz::PlayEngineInput({data, size});
  return 0;
}

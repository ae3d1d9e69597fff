#pragma once

#include <span>
#include <string>

#include "assets/embedded.h"
#include "core/util/error.h"

namespace corvane::assets::fonts {

struct CarriedFont {
  std::string name;  // as the messages name it, e.g. "JetBrains Mono Regular"
  Bytes gz;
};

// The fonts the program carries, in registration order.
std::span<const CarriedFont> Carried();

// Decompresses the fonts and registers them with the toolkit, in order; the first failure ends
// the sequence ("解压 <name> 字体失败: …" or "failed to register <name>: …"), fonts registered
// before it stay.
util::Status RegisterAll(std::span<const CarriedFont> fonts);

// Registers the carried fonts once per process; every call returns the first call's result.
// Concurrent callers wait for the first.
util::Status Register();

}  // namespace corvane::assets::fonts

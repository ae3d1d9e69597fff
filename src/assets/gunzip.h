#pragma once

#include <string>

#include "assets/embedded.h"
#include "core/util/error.h"

namespace corvane::assets {

// The content of a gzip stream; the error is zlib's reason.
util::Result<std::string> Gunzip(Bytes gz);

}  // namespace corvane::assets

#pragma once

#include <string>

namespace corvane::util {

// A random version-4 UUID in its 36-character lower-case text form. The random bytes come from
// the system's cryptographic source; the process aborts if that source fails, because an id
// that might repeat would silently overwrite another record.
std::string NewUUID();

}  // namespace corvane::util

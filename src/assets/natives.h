#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded.h"
#include "core/util/error.h"

// Native programs the program carries and writes out to disk when it needs them.
namespace corvane::assets::natives {

struct CarriedProgram {
  std::string name;      // as the log line names it: "busybox"
  std::string fileName;  // on disk
  Bytes gz;              // empty when the build carries none
  std::string digest;    // its SHA-256, 64 lower-case hexadecimal digits
  std::string envVar;    // names a copy to use instead, without verification
};

CarriedProgram CarriedBusybox();

// The folders a program of that digest is extracted to, in the order they are tried: under the
// user's cache directory, then under the user's runtime directory. Never a shared folder such as
// /tmp: each folder from <root>/corvane down must be the user's alone, or it is not used.
std::vector<std::string> CacheFolders(std::string_view digest);

// A usable copy of the program: the one its variable names when something is there, the one
// beside the executable, a verified one in a cache folder, else a fresh extraction into the
// first cache folder that takes it. Extractions of one program are serialised in the process.
util::Result<std::string> EnsureProgram(const CarriedProgram& program);

// EnsureProgram for BusyBox ("busybox not found or failed to extract").
util::Result<std::string> EnsureBusybox();

// Prepares the carried terminal engine. This build links its engine in and carries none, so it
// only makes sure BusyBox is on disk, and reports what that did.
util::Status Ensure();

// Writes the content of gzip data to `path` with `mode`, streaming; data that is not gzip is
// written as it is.
util::Status writeDecompressedBytes(const std::string& path, Bytes data, mode_t mode);

// Whether the file's SHA-256 is exactly `digest`.
bool verifyFile(const std::string& path, std::string_view digest);

}  // namespace corvane::assets::natives

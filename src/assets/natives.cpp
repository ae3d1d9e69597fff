#include "assets/natives.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/util/log.h"
#include "platform/dirs.h"
#include "platform/files.h"

namespace corvane::assets::natives {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kExecutableMode = 0755;
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kOthersAccess = 0077;
constexpr mode_t kWritableByOthers = 0022;
constexpr size_t kChunk = 64 * 1024;
constexpr int kGzipOnly = 16 + MAX_WBITS;

bool isFile(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

util::Error systemError(std::string_view what, const std::string& path) {
  return util::Error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

util::Status writeAll(int fd, const std::uint8_t* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::unexpected(systemError("write", path));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

util::Status inflateInto(int fd, Bytes gz, const std::string& path) {
  z_stream z{};
  if (inflateInit2(&z, kGzipOnly) != Z_OK) {
    return util::Fail("cannot start zlib");
  }
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  std::array<std::uint8_t, kChunk> out{};
  int status = Z_OK;
  util::Status written;
  while (status == Z_OK && written) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_OK || status == Z_STREAM_END) {
      written = writeAll(fd, out.data(), out.size() - z.avail_out, path);
    }
  }
  std::string reason = z.msg != nullptr ? z.msg : "unexpected end of data";
  inflateEnd(&z);
  if (!written) {
    return written;
  }
  if (status != Z_STREAM_END) {
    return util::Fail("decompress " + path + ": " + reason);
  }
  return {};
}

bool looksLikeGzip(Bytes data) {
  return data.size() >= 10 && data[0] == 0x1f && data[1] == 0x8b;
}

std::string hex(const unsigned char* bytes, unsigned size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xf]);
  }
  return out;
}

// The entry's status when it is a real folder (not a link to one) of this user's.
std::optional<struct stat> ownFolder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  return st;
}

// The folder, made or found, when it belongs to this user and nobody else may enter it. A folder
// of ours left open by an older version is closed; one of anybody else's is refused, as its owner
// could swap the program between our check and its start.
bool privateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    return false;
  }
  auto st = ownFolder(folder);
  if (!st) {
    util::log::Line("natives: refusing " + folder.string() + ", which is not a folder of ours");
    return false;
  }
  return (st->st_mode & kOthersAccess) == 0 || ::chmod(folder.c_str(), kPrivateFolderMode) == 0;
}

// Makes the chain of private folders from the root the user's own cache lies in down to the
// program's folder; false when any link of it is not the user's alone.
bool privateChain(const std::string& folder) {
  const fs::path path(folder);
  const fs::path base = path.parent_path().parent_path();  // <root>/corvane
  const fs::path root = base.parent_path();
  if (!platform::MakeDirs(root.string(), kPrivateFolderMode)) {
    return false;
  }
  // Whoever may write in the root could rename our folder away and put theirs in its place. The
  // root itself may be a link (a cache moved to another disk): the folder it leads to counts.
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & kWritableByOthers) != 0) {
    return false;
  }
  return privateFolder(base) && privateFolder(base / "natives") && privateFolder(path);
}

// Extracts into one folder; the path when the result verifies.
std::optional<std::string> extractInto(const CarriedProgram& program, const std::string& folder) {
  if (!privateChain(folder)) {
    return std::nullopt;
  }
  std::string path = (fs::path(folder) / program.fileName).string();
  std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  if (!writeDecompressedBytes(temporary, program.gz, kExecutableMode)) {
    return std::nullopt;
  }
  // A copy in use elsewhere may refuse to be replaced; verifying the old one then fails.
  (void)std::rename(temporary.c_str(), path.c_str());
  if (!verifyFile(path, program.digest)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> findOrExtract(const CarriedProgram& program) {
  const std::vector<std::string> folders = CacheFolders(program.digest);
  for (const std::string& folder : folders) {
    std::string path = (fs::path(folder) / program.fileName).string();
    if (privateChain(folder) && verifyFile(path, program.digest)) {
      return path;
    }
  }
  if (program.gz.empty()) {
    return std::nullopt;
  }
  for (const std::string& folder : folders) {
    if (auto path = extractInto(program, folder)) {
      util::log::Line("natives: successfully extracted embedded " + program.name + " to " + *path);
      return path;
    }
  }
  return std::nullopt;
}

// The temporary file's name is unique per process, not per thread: one caller per program does
// the work and the others that arrive meanwhile wait for its outcome.
std::optional<std::string> findOrExtractOnce(const CarriedProgram& program) {
  static std::mutex mu;
  static std::map<std::string, std::shared_future<std::optional<std::string>>> running;
  std::promise<std::optional<std::string>> mine;
  std::shared_future<std::optional<std::string>> theirs;
  {
    std::lock_guard lock(mu);
    auto found = running.find(program.digest);
    if (found != running.end()) {
      theirs = found->second;
    } else {
      running.emplace(program.digest, mine.get_future().share());
    }
  }
  if (theirs.valid()) {
    return theirs.get();
  }
  std::optional<std::string> path = findOrExtract(program);
  {
    std::lock_guard lock(mu);
    running.erase(program.digest);
  }
  mine.set_value(path);
  return path;
}

}  // namespace

CarriedProgram CarriedBusybox() {
  return {"busybox", "busybox", BusyboxGz(), std::string(BusyboxSha256()), "CORVANE_BUSYBOX"};
}

std::vector<std::string> CacheFolders(std::string_view digest) {
  std::vector<std::string> folders;
  const fs::path own = fs::path("corvane") / "natives" / std::string(digest);
  if (auto cache = platform::CacheDir()) {
    folders.push_back((fs::path(*cache) / own).string());
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    folders.push_back((fs::path(runtime) / own).string());
  }
  return folders;
}

util::Result<std::string> EnsureProgram(const CarriedProgram& program) {
  if (const char* named = std::getenv(program.envVar.c_str()); named != nullptr && *named != 0) {
    std::error_code ec;
    if (fs::exists(named, ec)) {
      return std::string(named);
    }
  }
  if (auto dir = platform::ExecutableDir()) {
    std::string beside = (fs::path(*dir) / program.fileName).string();
    if (isFile(beside)) {
      return beside;
    }
  }
  if (auto path = findOrExtractOnce(program)) {
    return *path;
  }
  return util::Fail(program.name + " not found or failed to extract");
}

util::Result<std::string> EnsureBusybox() {
  return EnsureProgram(CarriedBusybox());
}

util::Status Ensure() {
  auto busybox = EnsureBusybox();
  if (!busybox) {
    return std::unexpected(busybox.error());
  }
  return {};
}

util::Status writeDecompressedBytes(const std::string& path, Bytes data, mode_t mode) {
  Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode)};
  if (file.fd < 0) {
    return std::unexpected(systemError("open", path));
  }
  // A file left behind by an earlier process of the same id keeps its old mode otherwise.
  if (::fchmod(file.fd, mode) != 0) {
    return std::unexpected(systemError("chmod", path));
  }
  if (!looksLikeGzip(data)) {
    return writeAll(file.fd, data.data(), data.size(), path);
  }
  return inflateInto(file.fd, data, path);
}

bool verifyFile(const std::string& path, std::string_view digest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return false;
  }
  std::array<char, kChunk> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    if (in.bad() || EVP_DigestUpdate(ctx.get(), buffer.data(), in.gcount()) != 1) {
      return false;
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), sum.data(), &size) != 1) {
    return false;
  }
  return hex(sum.data(), size) == digest;
}

}  // namespace corvane::assets::natives

/*
 * Builds log file paths and runs the thread that writes a terminal's output to disk. Append queues
 * bytes under the mutex and wakes the writer, which takes the whole queue at once, then converts
 * and writes it with the mutex released, so a slow disk does not hold up Append. The first failure
 * to open or write is stored, empties the queue and ends the thread; from then on Append discards
 * what it is given.
 */
#include "session/session_log.h"

#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/dirs.h"
#include "platform/files.h"
#include "toolkit/terminal/plain_text.h"

namespace corvane::session {
namespace {

// Replaces byte by byte, which leaves UTF-8 names whole, as their multibyte characters use only
// bytes from 0x80 up. "db:prod/1" becomes "db_prod_1". An empty result, "." and ".." cannot name a
// file.
std::string safeFileName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    safe.push_back(u < 0x20 || c == '/' || c == '\\' || c == ':' || u == 0x7f ? '_' : c);
  }
  return safe.empty() || safe == "." || safe == ".." ? "session" : safe;
}

}  // namespace

std::string LogFolderPath(const std::string& stored) {
  if (stored != "~" && !stored.starts_with("~/")) {
    return stored;
  }
  auto home = platform::HomeDir();
  if (!home || home->empty()) {
    return stored;
  }
  // Skips the slash as well as the tilde, because joining a path that begins with a slash would
  // discard the home directory. "~/logs" with home /home/u gives /home/u/logs.
  return stored == "~" ? *home : (std::filesystem::path(*home) / stored.substr(2)).string();
}

std::string SuggestedLogPath(const std::string& folder, const std::string& hostName,
                             std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return (std::filesystem::path(folder) / (safeFileName(hostName) + "-" + stamp + ".log")).string();
}

// Members are built in the order of their declaration, so the thread starts only after the path,
// format, queue and mutex it uses exist.
SessionLog::SessionLog(std::string path, LogFormat format, std::pair<std::string, int> start,
                       LogFolder folder)
    : path(std::move(path)),
      format(format),
      folder(folder),
      start(std::move(start)),
      writer([this](std::stop_token stop) { write(stop); }) {}

SessionLog::~SessionLog() {
  writer.request_stop();
  arrived.notify_all();
}

void SessionLog::Append(std::string_view output, int cols) {
  {
    std::lock_guard lock(mu);
    if (failure) {
      return;
    }
    // Each chunk has one width, since the plain text conversion needs the width its bytes were
    // shown at. Appends at 80, 80 and 100 columns make two chunks if the writer takes none in
    // between.
    if (queued.empty() || queued.back().cols != cols) {
      queued.push_back({.bytes = {}, .cols = cols});
    }
    queued.back().bytes.append(output);
  }
  arrived.notify_one();
}

std::optional<std::string> SessionLog::Failure() const {
  std::lock_guard lock(mu);
  return failure;
}

std::expected<platform::OutputFile, std::string> SessionLog::open() const {
  if (folder == LogFolder::MakeIfMissing) {
    if (auto made = platform::MakeDirs(std::filesystem::path(path).parent_path().string(), 0700);
        !made) {
      return std::unexpected(made.error());
    }
  }
  return platform::OutputFile::Create(path, 0600);
}

void SessionLog::write(std::stop_token stop) {
  auto file = open();
  if (!file) {
    std::lock_guard lock(mu);
    failure = file.error();
    queued.clear();
    return;
  }
  toolkit::terminal::PlainText plain;
  plain.Resume(start.first, start.second);
  for (;;) {
    std::vector<Chunk> chunks;
    {
      std::unique_lock lock(mu);
      // A stop request ends this wait even with nothing queued, so a final round still runs and
      // can write the text that Finish returns.
      arrived.wait(lock, stop, [&] { return !queued.empty(); });
      chunks = std::exchange(queued, {});
    }
    const bool last = stop.stop_requested();
    std::string text;
    for (Chunk& chunk : chunks) {
      text +=
          format == LogFormat::Raw ? std::move(chunk.bytes) : plain.Feed(chunk.bytes, chunk.cols);
    }
    if (last && format == LogFormat::PlainText) {
      text += plain.Finish();
    }
    if (auto written = file->Write(text); !written) {
      std::lock_guard lock(mu);
      failure = written.error();
      queued.clear();
      return;
    }
    if (last) {
      return;
    }
  }
}

}  // namespace corvane::session

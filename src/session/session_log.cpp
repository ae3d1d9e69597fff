#include "session/session_log.h"

#include <utility>

#include "platform/files.h"
#include "toolkit/terminal/plain_text.h"

namespace corvane::session {

SessionLog::SessionLog(std::string path, LogFormat format, std::pair<std::string, int> start)
    : path(std::move(path)),
      format(format),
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

void SessionLog::write(std::stop_token stop) {
  auto file = platform::OutputFile::Create(path, 0600);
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

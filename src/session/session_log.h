#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::session {

enum class LogFormat {
  PlainText,  // what the terminal showed, escape sequences removed
  Raw,        // the program's output byte for byte
};

// A terminal's output written to a file the user chose, on a thread of its own so that neither
// the terminal's reader nor the window waits on the disk. The file is created (only its owner may
// read it: a session shows passwords typed in the clear and secrets printed) or emptied on that
// thread; a failure to create or write it ends the log and is kept for the window to show.
class SessionLog {
 public:
  // `start` is the text of the terminal's row before its cursor and the cursor's column, where
  // the output logged begins.
  SessionLog(std::string path, LogFormat format, std::pair<std::string, int> start = {});
  // Writes what is left and closes the file.
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // From any thread, as output arrives, with the width of the terminal that shows it.
  void Append(std::string_view output, int cols);

  const std::string& Path() const { return path; }
  LogFormat Format() const { return format; }
  // Why the log stopped early, once it did.
  std::optional<std::string> Failure() const;

 private:
  void write(std::stop_token stop);

  const std::string path;
  const LogFormat format;
  const std::pair<std::string, int> start;
  mutable std::mutex mu;
  std::condition_variable_any arrived;
  struct Chunk {
    std::string bytes;
    int cols = 0;
  };
  std::vector<Chunk> queued;           // under mu
  std::optional<std::string> failure;  // under mu
  std::jthread writer;                 // last: stops and joins before the rest goes
};

}  // namespace corvane::session

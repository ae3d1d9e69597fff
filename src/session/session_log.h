#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::platform {
class OutputFile;
}

namespace corvane::session {

enum class LogFormat {
  PlainText,  // what the terminal showed, escape sequences removed
  Raw,        // the program's output byte for byte
};

// Whether the folder the log goes to must be there already, as for a file the user just chose,
// or is made when missing (only its owner may enter it), as for a host's standing log folder.
enum class LogFolder {
  MustExist,
  MakeIfMissing,
};

// A host's log folder as stored, with "~" and "~/" read as the home directory of whoever
// connects now; stored as typed, so that it follows the user to another machine.
std::string LogFolderPath(const std::string& stored);

// "<folder>/<host>-<YYYYMMDD-HHMMSS>.log" in local time, the host's name made safe for a file
// name.
std::string SuggestedLogPath(const std::string& folder, const std::string& hostName,
                             std::chrono::system_clock::time_point now);

// A terminal's output written to a file the user chose, on a thread of its own so that neither
// the terminal's reader nor the window waits on the disk. The file is created (only its owner may
// read it: a session shows passwords typed in the clear and secrets printed) or emptied on that
// thread, as is its folder when made; a failure to create or write it ends the log and is kept
// for the window to show.
class SessionLog {
 public:
  // `start` is the text of the terminal's row before its cursor and the cursor's column, where
  // the output logged begins.
  SessionLog(std::string path, LogFormat format, std::pair<std::string, int> start = {},
             LogFolder folder = LogFolder::MustExist);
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
  std::expected<platform::OutputFile, std::string> open() const;
  void write(std::stop_token stop);

  const std::string path;
  const LogFormat format;
  const LogFolder folder;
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

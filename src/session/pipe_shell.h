#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/util/error.h"
#include "platform/piped_process.h"
#include "session/memory_pipe.h"
#include "session/pipe_text.h"
#include "session/shell_choice.h"
#include "toolkit/terminal/connection.h"

namespace corvane::session {

// Given each line the user enters; true when it was taken over (a typed ssh command) and must
// not reach the shell.
using InterceptHandler = std::function<bool(const std::string& line)>;

// A shell without a terminal, over pipes, as a terminal view's byte stream. With no terminal to
// do it, the connection itself echoes what is typed, keeps the line until Enter, erases by
// display width, completes on Tab, swallows cursor keys, turns bare line feeds into CR LF,
// converts the locale's character set, and follows `cd` for completion.
class pipeConn : public toolkit::terminal::Connection {
 public:
  struct Setup {
    ShellChoice shell{};
    std::string workDir;             // empty: ours, and the home folder for completion
    std::uint32_t codePage = 0;      // the character set of a shell that does not speak UTF-8
    InterceptHandler onIntercept{};  // may be empty
  };
  static util::Result<std::shared_ptr<pipeConn>> Start(Setup setup);
  ~pipeConn() override;

  std::expected<size_t, std::string> Read(char* buffer, size_t capacity) override;
  std::expected<void, std::string> Write(std::string_view bytes) override;
  void Resize(int, int) override {}
  // Ends the stream and the shell, once; any thread but the output reader's.
  void Close() override;

  std::string WorkDir() const;
  std::string LastPrompt() const;

 private:
  pipeConn(Setup setup, std::unique_ptr<platform::PipedProcess> process);
  void readProcessOutputLoop();
  bool deliver(std::string text);
  void recordPrompt(std::string_view chunk);
  bool echo(std::string_view bytes);
  std::expected<void, std::string> enter(const std::string& line);
  void complete();
  void handleCD(const std::string& line);
  std::string forShell(const std::string& line) const;

  const std::unique_ptr<platform::PipedProcess> process;
  const bool isUTF8Shell;
  const std::uint32_t oemCP;
  const InterceptHandler onIntercept;
  MemoryPipe echoes;          // shell output and local echo, on their way to the view
  crlfNormalizer normalizer;  // the output reader's alone

  std::mutex typing;      // serialises Write callers
  mutable std::mutex mu;  // guards the three below
  std::u32string lineBuf;
  std::string workDir;
  bool closed = false;
  mutable std::mutex promptMu;  // the output reader records it while a Write may read it
  std::string lastPrompt;

  std::thread reader;
};

// Starts the shell for a host's shell type in the working folder (empty: ours) with the
// locale's character set.
util::Result<std::shared_ptr<pipeConn>> startFallbackPipeTerminal(const std::string& workDir,
                                                                  std::string_view shellType,
                                                                  InterceptHandler onIntercept);

}  // namespace corvane::session

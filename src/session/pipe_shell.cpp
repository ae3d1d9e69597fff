/*
 * Runs a shell over pipes and plays the terminal's part for it. Typed bytes enter through Write,
 * are edited in lineBuf with local echo, and reach the shell one whole line at a time through
 * enter. A reader thread decodes the shell's output, normalizes its line ends and records the
 * prompt. Output and echo meet in the `echoes` pipe, which Read drains. Close has to unblock that
 * thread before joining it.
 */
#include "session/pipe_shell.h"

#include <array>
#include <filesystem>

#include "core/util/text.h"
#include "platform/codepage.h"
#include "platform/dirs.h"
#include "session/completion.h"
#include "toolkit/utf8.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;

constexpr size_t kOutputChunk = 4096;
// Steps back, overwrites with a blank and steps back again; the wide form does so for two columns.
constexpr std::string_view kEraseNarrow = "\b \b";
constexpr std::string_view kEraseWide = "\b\b  \b\b";
constexpr std::string_view kInterruptEcho = "^C\r\n";
constexpr std::string_view kTakeover = "[Corvane] 已识别 SSH 命令，正在为您开启原生连接...\r\n";
constexpr std::string_view kDefaultPrompt = "~ # ";
constexpr std::string_view kUtf8Locale = "zh_CN.UTF-8";
constexpr std::string_view kFallbackUtf8Locale = "C.UTF-8";

std::string homeDir() {
  auto home = platform::HomeDir();
  return home ? *home : std::string();
}

// A path without "." and ".." parts and without a trailing slash, as a shell's cd leaves it.
std::string cleaned(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  // "/home/u/../v/" is "/home/v/" after normalizing and "/home/v" after this loop. The size test
  // keeps "/" itself.
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// What a UTF-8 shell is told. The child alone gets these: changing our own environment while
// other threads read it is not safe.
std::vector<std::string> utf8Environment() {
  const std::string locale(
      platform::LocaleAvailable(std::string(kUtf8Locale)) ? kUtf8Locale : kFallbackUtf8Locale);
  std::vector<std::string> env = {"BB_TERMINAL_MODE=1", "BB_SKIP_ANSI_EMULATION=2",
                                  "TERM=xterm-256color", "LANG=" + locale, "LC_ALL=" + locale};
  const char* path = std::getenv("PATH");
  std::string searchPath = path != nullptr ? path : "";
  // Puts our own folder in front unless its text already occurs in PATH: "/opt/app" and "/usr/bin"
  // give "/opt/app:/usr/bin". With no PATH the colon is left out, since an empty entry would mean
  // the current directory.
  if (auto own = platform::ExecutableDir(); own && searchPath.find(*own) == std::string::npos) {
    env.push_back("PATH=" + *own + (searchPath.empty() ? "" : ":" + searchPath));
  }
  return env;
}

}  // namespace

util::Result<std::shared_ptr<pipeConn>> pipeConn::Start(Setup setup) {
  platform::PipedCommand command{setup.shell.argv, setup.workDir, {}};
  if (setup.shell.utf8) {
    command.env = utf8Environment();
  }
  auto process = platform::PipedProcess::Start(command);
  if (!process) {
    const std::string program = setup.shell.argv.empty() ? "" : setup.shell.argv.front();
    return util::Fail("启动本地 Shell 失败 (" + program + ")", util::Error(process.error()));
  }
  // Filled in only after the start: the process gets the empty folder as it was given, while
  // completion and `cd` need a real one.
  if (setup.workDir.empty()) {
    setup.workDir = homeDir();
  }
  std::shared_ptr<pipeConn> conn(new pipeConn(std::move(setup), std::move(*process)));
  // The thread holds a plain pointer on purpose. A shared one would keep the object alive as long
  // as the thread runs, and the destructor that ends the thread would not be reached.
  conn->reader = std::thread([raw = conn.get()] { raw->readProcessOutputLoop(); });
  return conn;
}

pipeConn::pipeConn(Setup setup, std::unique_ptr<platform::PipedProcess> process)
    : process(std::move(process)),
      isUTF8Shell(setup.shell.utf8),
      oemCP(setup.codePage),
      onIntercept(std::move(setup.onIntercept)),
      workDir(std::move(setup.workDir)) {}

// Close joins the reader, which uses this object's members; destroying a joinable std::thread
// would also end the program.
pipeConn::~pipeConn() {
  Close();
}

std::expected<size_t, std::string> pipeConn::Read(char* buffer, size_t capacity) {
  return echoes.Read(buffer, capacity);
}

std::expected<void, std::string> pipeConn::Write(std::string_view bytes) {
  // Held for the whole call, so keys from two callers cannot mix within a line. `mu` is taken only
  // for short steps and never across an echo, which can block while the view is behind.
  std::lock_guard serial(typing);
  {
    std::lock_guard lock(mu);
    if (closed) {
      return std::unexpected("write on closed pipe");
    }
  }
  const std::u32string keys = toolkit::DecodeUtf8(bytes);
  for (size_t i = 0; i < keys.size();) {
    const char32_t key = keys[i];
    if (key == 0x1B) {
      i = skipEscapeSequence(keys, i);
      continue;
    }
    ++i;
    if (key == 3) {
      {
        std::lock_guard lock(mu);
        lineBuf.clear();
      }
      echo(kInterruptEcho);
      // No terminal turns Ctrl+C into a signal for the running command: we do.
      process->Interrupt();
    } else if (key == 8 || key == 127) {
      std::optional<char32_t> erased;
      {
        std::lock_guard lock(mu);
        if (!lineBuf.empty()) {
          erased = lineBuf.back();
          lineBuf.pop_back();
        }
      }
      // On an empty line nothing is echoed, so Backspace cannot eat into the prompt.
      if (erased) {
        echo(runeWidth(*erased) == 2 ? kEraseWide : kEraseNarrow);
      }
    } else if (key == 9) {
      complete();
    } else if (key == 13 || key == 10) {
      // CR LF within one call counts as a single Enter.
      if (key == 13 && i < keys.size() && keys[i] == 10) {
        ++i;
      }
      std::string line;
      {
        std::lock_guard lock(mu);
        line = toolkit::EncodeUtf8(lineBuf);
        lineBuf.clear();
      }
      // A failed send ends the call, and the keys after this Enter are dropped.
      if (auto sent = enter(line); !sent) {
        return sent;
      }
    } else if (key >= 32) {
      {
        std::lock_guard lock(mu);
        lineBuf.push_back(key);
      }
      echo(toolkit::EncodeUtf8(std::u32string(1, key)));
    }
  }
  return {};
}

std::expected<void, std::string> pipeConn::enter(const std::string& line) {
  echo("\r\n");
  {
    std::lock_guard lock(promptMu);
    // The local line break does not pass through recordPrompt, so the old prompt is cleared here,
    // before the shell can answer with a new one.
    lastPrompt.clear();
  }
  // Comes before the interception and before the shell sees the line, so the folder is worked out
  // here and not taken from the shell's answer.
  handleCD(line);
  if (onIntercept && onIntercept(line)) {
    echo(kTakeover);
    return {};
  }
  // A shell on this system reads lines ended by LF alone; a CR would become part of the command.
  return process->Write(forShell(line) + "\n");
}

// A line for which the conversion yields nothing is sent with its original bytes.
std::string pipeConn::forShell(const std::string& line) const {
  if (isUTF8Shell || oemCP == 0 || oemCP == platform::kCodePageUtf8) {
    return line;
  }
  return platform::Utf8ToCodePage(oemCP, line).value_or(line);
}

void pipeConn::complete() {
  std::u32string line;
  std::string dir;
  {
    std::lock_guard lock(mu);
    line = lineBuf;
    dir = workDir;
  }
  // Runs without `mu`. The line cannot change before it is stored back, because the calling Write
  // still holds `typing`.
  completionResult result = Autocomplete(line, dir);
  if (!result.Handled) {
    return;
  }
  {
    std::lock_guard lock(mu);
    lineBuf = result.NewLine;
  }
  std::string erasure;
  // Each removed character is rubbed out by its own width: one narrow and one wide take three
  // columns.
  for (char32_t taken : result.Erased) {
    erasure += runeWidth(taken) == 2 ? kEraseWide : kEraseNarrow;
  }
  echo(erasure + toolkit::EncodeUtf8(result.Inserted));
  // Only several candidates are listed. The shell knows nothing of the list, so the prompt and the
  // line are drawn again below it.
  if (result.SingleMatch || result.Suggestions.empty()) {
    return;
  }
  std::string prompt = LastPrompt();
  // Nothing is recorded when the last output ended in a line feed or none has come since Enter.
  if (prompt.empty()) {
    prompt = kDefaultPrompt;
  }
  echo("\r\n" + FormatSuggestions(result.Suggestions) + "\r\n" + prompt +
       toolkit::EncodeUtf8(result.NewLine));
}

void pipeConn::handleCD(const std::string& line) {
  const std::string_view command = util::TrimSpace(line);
  // "cd", "cd dir" and "cd" with a tab pass; "cdrom" does not.
  if (!command.starts_with("cd") ||
      (command.size() > 2 && command[2] != ' ' && command[2] != '\t')) {
    return;
  }
  std::string_view arg = util::TrimSpace(command.substr(2));
  std::string target;
  if (arg.empty() || arg == "~") {
    target = homeDir();
  } else {
    while (!arg.empty() && (arg.front() == '"' || arg.front() == '\'')) {
      arg.remove_prefix(1);
    }
    while (!arg.empty() && (arg.back() == '"' || arg.back() == '\'')) {
      arg.remove_suffix(1);
    }
    if (arg.starts_with("/")) {
      target = isFolder(std::string(arg)) ? std::string(arg) : std::string();
    } else {
      // From "/home/u", "../v" becomes "/home/v". A target that is not a folder leaves workDir as
      // it was.
      const std::string joined = cleaned(fs::path(WorkDir()) / arg);
      target = isFolder(joined) ? joined : std::string();
    }
  }
  if (!target.empty()) {
    std::lock_guard lock(mu);
    workDir = target;
  }
}

bool pipeConn::echo(std::string_view bytes) {
  return bytes.empty() || echoes.Write(bytes);
}

void pipeConn::readProcessOutputLoop() {
  std::array<char, kOutputChunk> buffer{};
  OutputDecoder decoder(oemCP);
  std::string failure;
  for (;;) {
    auto n = process->Read(buffer.data(), buffer.size());
    if (!n) {
      // Kept for CloseWrite below, so the view's Read reports it once the remaining output is
      // drained.
      failure = n.error();
      break;
    }
    if (*n == 0) {
      break;
    }
    if (!deliver(decoder.Feed(std::string_view(buffer.data(), *n)))) {
      return;  // the view has gone
    }
  }
  // The decoder may still hold part of a character; it must go out before CloseWrite, after which
  // writes fail.
  deliver(decoder.Finish());
  echoes.CloseWrite(failure);
}

bool pipeConn::deliver(std::string text) {
  if (text.empty()) {
    // A chunk can decode to nothing while half a character is held back; returning false would end
    // the reader loop.
    return true;
  }
  text = normalizer.Normalize(text);
  // Recorded before the text is passed on, so the prompt is known by the time the view shows it.
  recordPrompt(text);
  return echoes.Write(text);
}

void pipeConn::recordPrompt(std::string_view chunk) {
  std::lock_guard lock(promptMu);
  // "ls\r\n$ " leaves "$ "; "us" followed by "er$ " adds up to "user$ ".
  if (const size_t lf = chunk.rfind('\n'); lf != std::string_view::npos) {
    lastPrompt = chunk.substr(lf + 1);
  } else {
    lastPrompt.append(chunk);
  }
}

std::string pipeConn::WorkDir() const {
  std::lock_guard lock(mu);
  return workDir;
}

std::string pipeConn::LastPrompt() const {
  std::lock_guard lock(promptMu);
  return lastPrompt;
}

void pipeConn::Close() {
  {
    std::lock_guard lock(mu);
    // A second caller returns at once, possibly before the first has finished joining.
    if (closed) {
      return;
    }
    closed = true;
  }
  // Closing the pipe frees a reader stuck in a full Write, without which the join could wait
  // forever. Closing the write end first, with no error, also keeps a failure caused by the
  // termination from being recorded.
  echoes.CloseWrite();
  echoes.CloseRead();
  process->Terminate();
  if (reader.joinable()) {
    reader.join();
  }
}

util::Result<std::shared_ptr<pipeConn>> startFallbackPipeTerminal(const std::string& workDir,
                                                                  std::string_view shellType,
                                                                  InterceptHandler onIntercept) {
  return pipeConn::Start(
      {FindShell(shellType), workDir, platform::OemCodePage(), std::move(onIntercept)});
}

}  // namespace corvane::session

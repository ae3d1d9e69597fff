/*
 * Finds the link under a point of the screen and hands a URL to the desktop's opener. LinkAt first
 * reads the link id of the cell under the point, then falls back to searching the joined text of
 * the logical line for a written URL. Both results must pass SafeLinkTarget before they are
 * returned, and OpenWithDesktop applies the same test again because it accepts any string.
 */
#include "toolkit/terminal/links.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/process.h"

extern char** environ;

namespace corvane::toolkit::terminal {
namespace {

constexpr std::array<std::u32string_view, 4> kSchemes = {U"https://", U"http://", U"ftp://",
                                                         U"ftps://"};
constexpr std::u32string_view kTrailingPunctuation = U".,;:!?'\"";

// Everything from 0x80 up passes, so letters of other scripts directly after a URL are taken as
// part of it.
bool urlChar(char32_t c) {
  if (c <= 0x20 || c == 0x7F) {
    return false;
  }
  return std::u32string_view(U"<>\"'`{}|\\^").find(c) == std::u32string_view::npos;
}

// Closing brackets and sentence punctuation after a URL belong to the text around it, unless
// the URL opened the bracket itself.
size_t trimEnd(std::u32string_view url) {
  size_t end = url.size();
  for (;;) {
    if (end == 0) {
      return end;
    }
    char32_t last = url[end - 1];
    if (kTrailingPunctuation.find(last) != std::u32string_view::npos) {
      --end;
      continue;
    }
    if (last == ')') {
      auto body = url.substr(0, end);
      if (std::count(body.begin(), body.end(), U'(') < std::count(body.begin(), body.end(), U')')) {
        --end;
        continue;
      }
    }
    return end;
  }
}

std::optional<Link> writtenLinkAt(const Screen& screen, SelectionPoint p) {
  LogicalLine l = LineAround(screen, p.line);
  for (std::u32string_view scheme : kSchemes) {
    for (size_t start = l.text.find(scheme); start != std::u32string::npos;
         start = l.text.find(scheme, start + 1)) {
      // std::isalnum is defined only for unsigned char values and EOF, so larger code points are
      // lowered to 0x7F, which is not alphanumeric; a URL may therefore directly follow an
      // ideograph.
      if (start > 0 &&
          std::isalnum(static_cast<int>(std::min<char32_t>(l.text[start - 1], 0x7F)))) {
        continue;  // "xhttp://" is no link
      }
      size_t end = start + scheme.size();
      while (end < l.text.size() && urlChar(l.text[end])) {
        ++end;
      }
      end = start + trimEnd(std::u32string_view(l.text).substr(start, end - start));
      if (end <= start + scheme.size()) {
        continue;
      }
      // `at` holds one entry more than `text`, so the index `end` is valid even when the URL
      // closes the line.
      Span span{l.at[start], l.at[end]};
      if (span.Contains(p)) {
        return Link{span, EncodeUtf8(std::u32string_view(l.text).substr(start, end - start))};
      }
    }
  }
  return std::nullopt;
}

// The caller must have checked p.line. The span grows over neighbouring cells with the same id in
// this row alone, so a mark that continues on the next row gives just this row's part.
std::optional<Link> markedLinkAt(const Screen& screen, SelectionPoint p,
                                 const std::function<std::string(std::uint16_t)>& marked) {
  std::vector<Cell> row(static_cast<size_t>(screen.Cols()));
  screen.CopyLine(p.line, row.data());
  if (p.col < 0 || p.col >= screen.Cols()) {
    return std::nullopt;
  }
  const std::uint16_t id = row[static_cast<size_t>(p.col)].pen.link;
  if (id == 0) {
    return std::nullopt;
  }
  int from = p.col;
  int to = p.col + 1;
  while (from > 0 && row[static_cast<size_t>(from - 1)].pen.link == id) {
    --from;
  }
  while (to < screen.Cols() && row[static_cast<size_t>(to)].pen.link == id) {
    ++to;
  }
  return Link{{{p.line, from}, {p.line, to}}, marked(id)};
}

}  // namespace

bool SafeLinkTarget(std::string_view url) {
  std::string lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view scheme : {"https://", "http://", "ftp://", "ftps://"}) {
    if (lower.starts_with(scheme) && url.size() > scheme.size()) {
      return std::none_of(url.begin(), url.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    }
  }
  return false;
}

std::optional<Link> LinkAt(const Screen& screen, SelectionPoint p,
                           const std::function<std::string(std::uint16_t)>& marked) {
  if (p.line < screen.FirstLine() || p.line >= screen.EndLine()) {
    return std::nullopt;
  }
  // A marked URL that is refused does not end the search, since the text itself may still spell
  // out an acceptable one.
  if (auto link = markedLinkAt(screen, p, marked); link && SafeLinkTarget(link->url)) {
    return link;
  }
  auto link = writtenLinkAt(screen, p);
  if (link && SafeLinkTarget(link->url)) {
    return link;
  }
  return std::nullopt;
}

void OpenWithDesktop(const std::string& url) {
  if (!SafeLinkTarget(url)) {
    return;
  }
  auto opener = platform::FindOnPath("xdg-open");
  if (!opener) {
    return;
  }
  // These copies give execve the writable strings argv asks for, and they are made before fork:
  // allocating in the child of a threaded process could block on a heap lock another thread held.
  std::string program = *opener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The opener runs as a grandchild that init adopts, so nothing of ours has to wait for it, in
  // a session of its own, with none of our descriptors (connections, terminals) and no signal
  // of ours held back or ignored: the browser it may start outlives us.
  pid_t child = fork();
  if (child == 0) {
    if (fork() == 0) {
      ::setsid();
      ::closefrom(STDERR_FILENO + 1);
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      // Ignored signals and the blocked mask both survive execve, so the opener would inherit them
      // without these resets.
      for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
        ::sigaction(sig, &standard, nullptr);
      }
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(argv[0], argv, environ);
      _exit(127);
    }
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which would otherwise happen twice.
    _exit(0);
  }
  // A failed fork gives -1, which waitpid would take as "any child". Otherwise the wait is short,
  // as the middle process exits right after its own fork.
  if (child > 0) {
    waitpid(child, nullptr, 0);
  }
}

}  // namespace corvane::toolkit::terminal

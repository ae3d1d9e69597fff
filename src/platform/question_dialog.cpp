#include "platform/question_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/desktop_program.h"
#include "platform/process.h"

namespace corvane::platform {
namespace {

// zenity's statuses for the first button, and for the others or a closed box.
constexpr int kFirstButton = 0;
constexpr int kOtherButton = 1;

// GTK ends a program with status 1 (zenity's "cancel") when it cannot reach a display; only what
// it said on standard error tells the two apart.
bool couldNotShow(const ProgramAnswer& answer) {
  return answer.status == kOtherButton &&
         answer.err.find("cannot open display") != std::string::npos;
}

std::vector<std::string> argumentsOf(const DesktopQuestion& question) {
  std::string text = question.message;
  if (!question.detail.empty()) {
    text += "\n\n" + question.detail;
  }
  // Names of files and hosts go into the text, so it is never read as markup.
  std::vector<std::string> args{"--question",
                                "--no-markup",
                                "--icon-name=dialog-warning",
                                "--title=" + question.title,
                                "--text=" + text,
                                "--ok-label=" + question.confirm,
                                "--cancel-label=" + question.cancel};
  if (question.enterCancels) {
    args.push_back("--default-cancel");
  }
  for (const std::string& other : question.others) {
    args.push_back("--extra-button=" + other);
  }
  if (auto window = X11WindowId(question.parentWindow)) {
    args.push_back("--attach=" + *window);
  }
  return args;
}

// A further button prints its label, on a line of its own.
std::optional<int> otherChosen(const DesktopQuestion& question, std::string out) {
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  const auto found = std::ranges::find(question.others, out);
  if (found == question.others.end()) {
    return std::nullopt;
  }
  return kFirstOther + static_cast<int>(found - question.others.begin());
}

}  // namespace

std::optional<int> AskDesktopQuestion(const DesktopQuestion& question,
                                      const std::stop_token& stop) {
  auto zenity = FindOnPath("zenity");
  if (!zenity) {
    return std::nullopt;
  }
  auto answered = RunDesktopProgram(*zenity, argumentsOf(question), stop);
  if (!answered || answered->stopped || couldNotShow(*answered)) {
    return std::nullopt;
  }
  if (answered->status == kFirstButton) {
    return kConfirmed;
  }
  if (answered->status != kOtherButton) {
    return std::nullopt;
  }
  return otherChosen(question, answered->out).value_or(kCancelled);
}

}  // namespace corvane::platform

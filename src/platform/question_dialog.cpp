#include "platform/question_dialog.h"

#include <stop_token>
#include <vector>

#include "platform/desktop_program.h"
#include "platform/process.h"

namespace corvane::platform {
namespace {

// zenity's statuses for the first button, and for the second button or a closed box.
constexpr int kFirstButton = 0;
constexpr int kSecondButton = 1;

}  // namespace

std::optional<bool> AskDesktopQuestion(const DesktopQuestion& question) {
  auto zenity = FindOnPath("zenity");
  if (!zenity) {
    return std::nullopt;
  }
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
  if (auto window = X11WindowId(question.parentWindow)) {
    args.push_back("--attach=" + *window);
  }
  auto answered = RunDesktopProgram(*zenity, args, std::stop_token{});
  if (!answered || (answered->status != kFirstButton && answered->status != kSecondButton)) {
    return std::nullopt;
  }
  return answered->status == kFirstButton;
}

}  // namespace corvane::platform

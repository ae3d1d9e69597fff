/*
 * Builds the confirmation box for a deletion, with zero-based index 1, the cancel button, as both
 * the default and the cancel choice.
 */
#include "session/file_questions.h"

#include <utility>

namespace corvane::session {

toolkit::MessageBox DeleteQuestion(std::string title, const std::string& name, std::string detail) {
  return {.kind = toolkit::MessageKind::Warning,
          .title = std::move(title),
          .message = "删除 " + name + "？",
          .detail = std::move(detail),
          .buttons = {"删除", "取消"},
          .defaultButton = 1,
          .cancelButton = 1};
}

}  // namespace corvane::session

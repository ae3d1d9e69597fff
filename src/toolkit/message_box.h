#pragma once

#include <string>
#include <vector>

namespace corvane::toolkit {

enum class MessageKind { Info, Warning, Error };

// A question in the platform's native message box.
struct MessageBox {
  MessageKind kind = MessageKind::Info;
  std::string title{};
  std::string message{};
  std::string detail{};  // shown below the message
  std::vector<std::string> buttons{};
  int defaultButton = 0;  // chosen by Enter
  int cancelButton = -1;  // chosen by Escape or by closing the box
};

}  // namespace corvane::toolkit

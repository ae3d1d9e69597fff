#pragma once

#include "core/ssh/client.h"
#include "session/user_question.h"

namespace corvane::session {

// The first-contact question about a server's host key; true trusts the key.
using HostKeyAsk = UserQuestion<ssh::HostKeyQuestion, bool>;

// A password, pass phrase or the server's prompts; none when the user cancels.
using LoginAsk = UserQuestion<ssh::LoginQuestion, std::optional<ssh::LoginAnswer>>;

}  // namespace corvane::session

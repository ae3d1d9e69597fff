#pragma once

#include <libssh/libssh.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/ssh/auth.h"
#include "core/util/error.h"

namespace corvane::ssh {

struct LoginPrompt {
  std::string text;
  bool echo = false;  // false: what is typed is secret and shown as dots
};

// What a login needs from the user: a password, a key's pass phrase, or the answers to the
// server's own prompts (a one-time code, say).
struct LoginQuestion {
  enum class Kind { Password, Passphrase, Challenge };
  Kind kind = Kind::Password;
  std::string hostName;     // the record's name of the host logged in to: one hop of a chain
  std::string target;       // "user@host:port"
  std::string title;        // a challenge's name, as the server gives it
  std::string instruction;  // a challenge's instruction, as the server gives it
  std::vector<LoginPrompt> prompts;
  std::string keyPath;       // the key a pass phrase opens; empty for key text of the record
  std::string refused;       // why the previous answer did not do; empty on the first asking
  bool canRemember = false;  // the answer is a password or pass phrase that may be stored
};

struct LoginAnswer {
  std::vector<std::string> replies;  // one for each prompt
  bool remember = false;
};

// Asks the user; none when the user cancels. Runs on the dialling thread and may block.
using LoginAsker = std::function<std::optional<LoginAnswer>(const LoginQuestion&)>;

// A password or pass phrase the user typed that the login took.
struct TypedSecret {
  std::string value;
  bool remember = false;
};

// What the user typed during a login that worked, for a reconnect not to ask again and, when
// the user chose so, for the host's record.
struct LearnedSecrets {
  std::optional<TypedSecret> password;
  std::optional<TypedSecret> passphrase;
};

struct LoginContext {
  std::string hostName;
  std::string target;                        // "user@host:port", for the questions
  LoginAsker ask;                            // nothing is asked when empty
  std::string agentSocket;                   // no agent when empty
  std::vector<std::string> defaultKeyFiles;  // offered with the agent, those that exist
  std::stop_token stop;                      // cancels a question waiting for the user
};

// Authenticates as ssh does: the host's key (its pass phrase asked when needed), or the agent
// and the default keys; then the stored password; then the server's prompts; then a password
// asked for. Methods the server takes in part lead on to the next ones it asks for.
util::Status Login(ssh_session s, const AuthMethods& methods, const LoginContext& context,
                   LearnedSecrets& learned);

}  // namespace corvane::ssh

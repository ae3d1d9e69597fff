#include "core/ssh/login.h"

#include <filesystem>

namespace corvane::ssh {
namespace {

constexpr int kAttempts = 3;

enum class Outcome { Success, Partial, Refused, Failed, Cancelled };

// A password or pass phrase, asked by itself.
LoginQuestion secretQuestion(LoginQuestion::Kind kind, std::string prompt, std::string refused) {
  LoginQuestion question;
  question.kind = kind;
  question.prompts = {{std::move(prompt), false}};
  question.refused = std::move(refused);
  question.canRemember = true;
  return question;
}

class LoginRun {
 public:
  LoginRun(ssh_session s, const AuthMethods& methods, const LoginContext& context,
           LearnedSecrets& learned)
      : s(s), methods(methods), context(context), learned(learned) {}

  util::Status Run() {
    int rc = ssh_userauth_none(s, nullptr);
    if (rc == SSH_AUTH_SUCCESS) {
      return {};
    }
    if (rc == SSH_AUTH_ERROR) {
      return util::Fail(ssh_get_error(s));
    }
    for (auto step : {&LoginRun::ownKeys, &LoginRun::agentAndDefaultKeys, &LoginRun::storedPassword,
                      &LoginRun::challenges, &LoginRun::askedPassword}) {
      switch ((this->*step)()) {
        case Outcome::Success:
          return {};
        case Outcome::Failed:
          return util::Fail(failure, failureKind);
        case Outcome::Cancelled:
          // What was refused before the question is why it was asked: worth keeping.
          return util::Fail(refusal.empty() ? "已取消登录" : "已取消登录 (" + refusal + ")",
                            util::ErrorKind::AuthenticationFailed);
        case Outcome::Partial:
        case Outcome::Refused:
          break;
      }
    }
    return util::Fail(refusal.empty() ? "ssh: unable to authenticate, the server accepts none of "
                                        "the methods available"
                                      : refusal,
                      util::ErrorKind::AuthenticationFailed);
  }

 private:
  bool offered(unsigned method) const {
    return (static_cast<unsigned>(ssh_userauth_list(s, nullptr)) & method) != 0;
  }

  Outcome outcome(int rc, std::string_view refused) {
    switch (rc) {
      case SSH_AUTH_SUCCESS:
        return Outcome::Success;
      case SSH_AUTH_PARTIAL:
        return Outcome::Partial;
      case SSH_AUTH_DENIED:
        refusal = std::string("ssh: unable to authenticate, the server refused the ") +
                  std::string(refused);
        return Outcome::Refused;
      default:
        failure = ssh_get_error(s);
        return Outcome::Failed;
    }
  }

  std::optional<LoginAnswer> ask(LoginQuestion question) {
    if (!context.ask || context.stop.stop_requested()) {
      return std::nullopt;
    }
    question.hostName = context.hostName;
    question.target = context.target;
    auto answer = context.ask(question);
    if (answer) {
      answer->replies.resize(question.prompts.size());
    }
    return answer;
  }

  Outcome offerDecrypted(const std::string& path, PrivateKey key) {
    return outcome(ssh_userauth_publickey(s, nullptr, withCertificate(path, std::move(key)).get()),
                   "key");
  }

  // A protected key is first offered by its public half, so that no pass phrase is asked for a
  // key the server would not take anyway.
  Outcome offerKey(const KeyToOffer& key) {
    if (!offered(SSH_AUTH_METHOD_PUBLICKEY)) {
      return Outcome::Refused;
    }
    if (key.key) {
      return offerDecrypted(key.path, key.key);
    }
    if (key.publicKey) {
      auto probe = withCertificate(key.path, key.publicKey);
      if (Outcome o = outcome(ssh_userauth_try_publickey(s, nullptr, probe.get()), "key");
          o != Outcome::Success) {
        return o;
      }
    }
    std::string refused = key.passphraseRefused.empty() ? "" : "私钥密码不正确";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      LoginQuestion question = secretQuestion(LoginQuestion::Kind::Passphrase, "私钥密码", refused);
      question.keyPath = key.path;
      auto answer = ask(std::move(question));
      if (!answer) {
        return Outcome::Cancelled;
      }
      auto opened = parsePrivateKey(key.text, answer->replies[0]);
      if (!opened) {
        refused = "私钥密码不正确";
        continue;
      }
      Outcome o = offerDecrypted(key.path, std::move(*opened));
      if (o == Outcome::Success || o == Outcome::Partial) {
        learned.passphrase = TypedSecret{answer->replies[0], answer->remember};
      }
      return o;
    }
    failure = "ssh: cannot decrypt private key: wrong pass phrase or damaged key";
    failureKind = util::ErrorKind::AuthenticationFailed;
    return Outcome::Failed;
  }

  Outcome ownKeys() {
    for (const KeyToOffer& key : methods.keys) {
      if (Outcome o = offerKey(key); o != Outcome::Refused) {
        return o;
      }
    }
    return Outcome::Refused;
  }

  Outcome agent() {
    if (context.agentSocket.empty() ||
        ssh_options_set(s, SSH_OPTIONS_IDENTITY_AGENT, context.agentSocket.c_str()) != 0) {
      return Outcome::Refused;
    }
    int rc = ssh_userauth_agent(s, nullptr);
    // An agent that cannot be reached is no reason to give up while the link still stands.
    if (rc == SSH_AUTH_ERROR && ssh_is_connected(s) != 0) {
      return Outcome::Refused;
    }
    return outcome(rc, "agent's keys");
  }

  Outcome defaultKeys() {
    for (const std::string& path : context.defaultKeyFiles) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) {
        continue;
      }
      auto key = readKeyToOffer(path, methods.passphrase);
      if (!key || (!key->key && !context.ask)) {
        continue;  // as ssh does, a key it cannot use is passed over
      }
      if (Outcome o = offerKey(*key); o != Outcome::Refused) {
        return o;
      }
    }
    return Outcome::Refused;
  }

  Outcome agentAndDefaultKeys() {
    if (!methods.agent || !offered(SSH_AUTH_METHOD_PUBLICKEY)) {
      return Outcome::Refused;
    }
    Outcome o = agent();
    return o == Outcome::Refused ? defaultKeys() : o;
  }

  Outcome storedPassword() {
    if (methods.password.empty() || !offered(SSH_AUTH_METHOD_PASSWORD)) {
      return Outcome::Refused;
    }
    storedPasswordSpent = true;
    return outcome(ssh_userauth_password(s, nullptr, methods.password.c_str()), "password");
  }

  std::vector<LoginPrompt> serverPrompts() const {
    std::vector<LoginPrompt> prompts;
    int n = ssh_userauth_kbdint_getnprompts(s);
    for (int i = 0; i < n; ++i) {
      char echo = 0;
      const char* text = ssh_userauth_kbdint_getprompt(s, static_cast<unsigned>(i), &echo);
      prompts.push_back({text != nullptr ? text : "", echo != 0});
    }
    return prompts;
  }

  // The answers to one round of the server's prompts: none when the user cancels, or when no one
  // can be asked.
  std::optional<std::vector<std::string>> answerRound(const std::string& refused) {
    std::vector<LoginPrompt> prompts = serverPrompts();
    if (prompts.empty()) {
      return std::vector<std::string>{};
    }
    const bool onePassword = prompts.size() == 1 && !prompts[0].echo;
    if (onePassword && !methods.password.empty() && !storedPasswordSpent) {
      storedPasswordSpent = true;
      return std::vector<std::string>{methods.password};
    }
    const char* title = ssh_userauth_kbdint_getname(s);
    const char* instruction = ssh_userauth_kbdint_getinstruction(s);
    LoginQuestion question;
    question.kind = LoginQuestion::Kind::Challenge;
    question.title = title != nullptr ? title : "";
    question.instruction = instruction != nullptr ? instruction : "";
    question.prompts = std::move(prompts);
    question.refused = refused;
    question.canRemember = onePassword;
    auto answer = ask(std::move(question));
    if (!answer) {
      return std::nullopt;
    }
    userAnswered = true;
    if (onePassword) {
      typedPassword = TypedSecret{answer->replies[0], answer->remember};
    }
    return std::move(answer->replies);
  }

  // One exchange of prompts and answers until the server decides.
  Outcome challengeOnce(const std::string& refused) {
    int rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    while (rc == SSH_AUTH_INFO) {
      auto replies = answerRound(refused);
      if (!replies) {
        return context.ask ? Outcome::Cancelled : Outcome::Refused;
      }
      for (size_t i = 0; i < replies->size(); ++i) {
        ssh_userauth_kbdint_setanswer(s, static_cast<unsigned>(i), (*replies)[i].c_str());
      }
      rc = ssh_userauth_kbdint(s, nullptr, nullptr);
    }
    return outcome(rc, "answers");
  }

  Outcome challenges() {
    if (!offered(SSH_AUTH_METHOD_INTERACTIVE)) {
      return Outcome::Refused;
    }
    std::string refused;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      userAnswered = false;
      typedPassword.reset();
      Outcome o = challengeOnce(refused);
      if ((o == Outcome::Success || o == Outcome::Partial) && typedPassword) {
        learned.password = typedPassword;
      }
      if (o != Outcome::Refused || !userAnswered) {
        return o;
      }
      refused = "验证失败，请重新输入";
    }
    return Outcome::Refused;
  }

  Outcome askedPassword() {
    if (!context.ask || !offered(SSH_AUTH_METHOD_PASSWORD)) {
      return Outcome::Refused;
    }
    std::string refused = storedPasswordSpent ? "密码错误" : "";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      auto answer = ask(secretQuestion(LoginQuestion::Kind::Password, "密码", refused));
      if (!answer) {
        return Outcome::Cancelled;
      }
      Outcome o =
          outcome(ssh_userauth_password(s, nullptr, answer->replies[0].c_str()), "password");
      if (o == Outcome::Success || o == Outcome::Partial) {
        learned.password = TypedSecret{answer->replies[0], answer->remember};
      }
      if (o != Outcome::Refused) {
        return o;
      }
      refused = "密码错误";
    }
    return Outcome::Refused;
  }

  ssh_session s;
  const AuthMethods& methods;
  const LoginContext& context;
  LearnedSecrets& learned;
  std::string refusal;  // the latest refusal, which the login fails with when nothing is left
  std::string failure;  // why the login cannot go on
  util::ErrorKind failureKind = util::ErrorKind::Generic;
  bool storedPasswordSpent = false;
  bool userAnswered = false;
  std::optional<TypedSecret> typedPassword;
};

}  // namespace

util::Status Login(ssh_session s, const AuthMethods& methods, const LoginContext& context,
                   LearnedSecrets& learned) {
  return LoginRun(s, methods, context, learned).Run();
}

}  // namespace corvane::ssh

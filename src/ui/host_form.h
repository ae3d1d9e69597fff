#pragma once

#include <string>

namespace corvane::ui {

// The host dialog, which adds a saved host or edits one. The inputs hold the text as typed;
// saving checks and trims it.
struct HostFormState {
  bool modalOpen = false;
  std::string formID;  // empty while adding
  std::string formName;
  std::string formAddress;
  std::string formPort = "22";
  std::string formUsername = "root";
  std::string formAuthType = "password";  // "password", "key" or "local"
  std::string formPassword;               // secret
  std::string formKeyPath;
  std::string formShellType;
  std::string formGroupID;  // not shown
  std::string formErrorMsg;
};

// "~/.ssh/" and the first of id_ed25519, id_rsa and id_ecdsa that is a file in the home
// directory's .ssh folder; "~/.ssh/id_rsa" when none is.
std::string getDefaultPrivateKeyPath();

}  // namespace corvane::ui

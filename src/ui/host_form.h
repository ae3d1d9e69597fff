#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ui/host_form_forwards.h"
#include "ui/host_form_jump.h"
#include "ui/host_form_log.h"

namespace corvane::ui {

// Whether a key file exists, found out away from the UI thread (the path may lie on a hung
// network mount) and handed back through this slot.
struct KeyFileCheck {
  struct Answer {
    std::uint64_t seq = 0;
    std::string path;  // as typed, trimmed
    bool exists = false;
  };
  std::mutex mu;
  std::optional<Answer> answer;  // under mu
};

// The host dialog, which adds a saved host or edits one. The inputs hold the text as typed;
// saving checks and trims it.
struct HostFormState {
  bool modalOpen = false;
  std::string formID;  // empty while adding
  std::string formName;
  std::string formAddress;
  std::string formPort = "22";
  std::string formUsername = "root";
  std::string formAuthType = "password";  // "password", "key", "key_content" or "local"
  std::string formPassword;               // secret
  std::string formKeyPath;
  std::string formShellType;
  std::string formGroupID;        // not shown
  HostFormJump formJump;          // SSH hosts only
  HostFormForwards formForwards;  // SSH hosts only
  HostFormLog formLog;            // SSH hosts only
  bool formForwardAgent = false;  // SSH hosts only
  std::string formErrorMsg;
  // Enter ends a field's editing: after a refused save the field it was pressed in takes the
  // keyboard back.
  std::string refocusField;
  // Once refocused, the name field no longer selects its text on taking the keyboard, which
  // only suits a dialog just opened: the next key would replace the name.
  bool refocused = false;
  // A key path is checked before it is saved. One found missing was shown to the user, and a
  // second save keeps it: the key may be on a disk that is not plugged in now.
  std::string keyFoundPath;
  std::string keyWarnedPath;
  bool keyCheckBusy = false;
  std::uint64_t keyCheckSeq = 0;
  std::shared_ptr<KeyFileCheck> keyCheck = std::make_shared<KeyFileCheck>();
};

// "~/.ssh/" and the first of id_ed25519, id_rsa and id_ecdsa that is a file in the home
// directory's .ssh folder; "~/.ssh/id_rsa" when none is.
std::string getDefaultPrivateKeyPath();

}  // namespace corvane::ui

/*
 * Finds fonts installed on the system and registers their files on demand, by character or by
 * family. Both lookups take one lock and try their own cache before asking the platform. They
 * share the record of registered files, so a file reached both ways is registered once. Answers
 * are kept for the life of the process, failures included.
 */
#include "toolkit/installed_fonts.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/font_lookup.h"
#include "toolkit/fonts.h"

namespace corvane::toolkit {
namespace {

struct Installed {
  std::mutex lock;
  std::unordered_map<char32_t, bool> looked;  // by character: whether a font was registered
  std::map<std::string, std::vector<std::string>> files;     // registered: their families
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> families;  // by the name asked for
};

Installed& installed() {
  static Installed state;
  return state;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Registers a file's faces once: the family names of its faces, or nothing when it cannot be
// read or is no font.
std::optional<std::vector<std::string>> registerFile(Installed& state, const std::string& path) {
  if (auto it = state.files.find(path); it != state.files.end()) {
    return it->second;
  }
  std::optional<std::string> bytes = readFile(path);
  if (!bytes) {
    return std::nullopt;
  }
  auto families = RegisterFont(std::move(*bytes));
  if (!families || families->empty()) {
    return std::nullopt;
  }
  return state.files.emplace(path, std::move(*families)).first->second;
}

}  // namespace

bool RegisterInstalledFontFor(char32_t c) {
  Installed& state = installed();
  std::lock_guard hold(state.lock);
  if (auto it = state.looked.find(c); it != state.looked.end()) {
    return it->second;
  }
  std::optional<platform::InstalledFace> face = platform::FaceForCharacter(c);
  // A colour face is refused before its file is read, and the character is stored as not found.
  const bool found = face && !face->color && registerFile(state, face->path).has_value();
  state.looked.emplace(c, found);
  return found;
}

// Call with the lock held. The regular face decides the result: if it fails, bold is not tried,
// while a missing bold face changes nothing.
static std::string registerFamily(Installed& state, std::string_view family) {
  std::optional<platform::InstalledFace> regular = platform::FaceOfFamily(family, false, false);
  if (!regular) {
    return {};
  }
  auto families = registerFile(state, regular->path);
  if (!families) {
    return {};
  }
  if (auto bold = platform::FaceOfFamily(family, true, false)) {
    registerFile(state, bold->path);
  }
  const size_t index = static_cast<size_t>(regular->index);
  // A file may hold several faces, so the face's index picks the name: index 2 of three names
  // gives the third, but with a single name it falls back to the first.
  return index < families->size() ? (*families)[index] : families->front();
}

std::string RegisterInstalledFamily(std::string_view family) {
  Installed& state = installed();
  std::lock_guard hold(state.lock);
  if (auto it = state.families.find(family); it != state.families.end()) {
    return it->second;
  }
  std::string registered = registerFamily(state, family);
  // An empty name is stored too, so a family that was not found is not looked up again.
  state.families.emplace(std::string(family), registered);
  return registered;
}

std::string InstalledFamilyOr(std::string_view family, std::string_view fallback) {
  if (family.empty()) {
    return std::string(fallback);
  }
  std::string registered = RegisterInstalledFamily(family);
  // A registered "Foo" with the fallback "Sans" gives "Foo,Sans".
  return registered.empty() ? std::string(fallback) : registered + "," + std::string(fallback);
}

}  // namespace corvane::toolkit

/*
 * Handles remote paths purely as text, without asking the server, so links are not resolved.
 * JoinPath cleans its result through CleanPath, while BaseName takes the path as given.
 */
#include "core/sftp/remote_path.h"

#include <vector>

namespace corvane::sftp {

std::string CleanPath(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." removes the part before it, is dropped at the root and is kept at the front of a
      // relative path: "/../a" gives "/a", but "../../a" stays.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out += '/';
    }
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) {
    return name.empty() ? "" : CleanPath(name);
  }
  if (name.empty()) {
    return CleanPath(dir);
  }
  // An absolute name does not replace the directory: "/home" and "/etc" give "/home/etc".
  std::string joined(dir);
  joined += '/';
  joined += name;
  return CleanPath(joined);
}

std::string BaseName(std::string_view path) {
  if (path.empty()) {
    return "";
  }
  // Stops at one character so that "//" still gives "/"; "/a/b//" gives "b".
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path == "/") {
    return "/";
  }
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace corvane::sftp

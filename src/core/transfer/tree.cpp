/*
 * Lists a local or remote folder into a Tree without recursion. `walk` keeps a queue of relative
 * paths that starts with the root, written as an empty string; for each one a list function reads
 * that single directory, records its entries in the Tree and appends its subdirectories to the
 * queue. The first directory that can't be read ends the walk with an error, and no partial Tree
 * is returned.
 */
#include "core/transfer/tree.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/sftp/remote_path.h"
#include "core/transfer/progress.h"

namespace corvane::transfer {
namespace {

namespace fs = std::filesystem;

// The root's empty path must not yield a leading slash: "" and "a" give "a", then "a" and "b" give
// "a/b".
std::string join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

util::Status listLocal(const fs::path& root, const std::string& relative, Tree& tree,
                       std::vector<std::string>& pending) {
  std::error_code ec;
  fs::path dir = relative.empty() ? root : root / relative;
  // An error while opening or advancing ends the loop with `ec` set; the check after the loop
  // turns it into a failure, so a listing cut short is not taken for a complete one.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = join(relative, it->path().filename().string());
    // Looks at the entry itself, not at what a link points to, so a link matches neither branch
    // below.
    auto type = it->symlink_status(ec).type();
    if (ec) {
      break;
    }
    if (type == fs::file_type::directory) {
      tree.dirs.push_back(name);
      pending.push_back(name);
    } else if (type == fs::file_type::regular) {
      std::uint64_t size = it->file_size(ec);
      if (ec) {
        break;
      }
      tree.files.push_back({name, size});
      tree.totalBytes += size;
    }
  }
  if (ec) {
    return util::Fail("读取本地目录失败 (" + dir.string() + "): " + ec.message());
  }
  return {};
}

util::Status listRemote(sftp::Client& client, const std::string& root, const std::string& relative,
                        Tree& tree, std::vector<std::string>& pending) {
  std::string dir = sftp::JoinPath(root, relative);
  auto names = client.ReadDirectory(dir);
  if (!names) {
    return util::Fail("读取远程目录失败 (" + dir + ")", names.error());
  }
  for (const auto& entry : *names) {
    if ((entry.attrs.flags & sftp::protocol::kAttrPermissions) == 0) {
      continue;  // nothing says what it is
    }
    std::string name = join(relative, entry.filename);
    // Masks off the permission bits: 0100644 leaves 0100000, which is S_IFREG. A link has a type
    // of its own and falls through both branches.
    uint32_t type = entry.attrs.permissions & S_IFMT;
    if (type == S_IFDIR) {
      tree.dirs.push_back(name);
      pending.push_back(name);
    } else if (type == S_IFREG) {
      tree.files.push_back({name, entry.attrs.size});
      tree.totalBytes += entry.attrs.size;
    }
  }
  return {};
}

// Lists directory after directory, each before the ones found in it.
template <class List>
util::Result<Tree> walk(const Task& task, List list) {
  Tree tree;
  std::vector<std::string> pending{""};
  // Goes by index and reads the size anew each pass, because `list` appends to `pending` and may
  // reallocate it, which would invalidate iterators.
  for (size_t next = 0; next < pending.size(); ++next) {
    if (IsCancelled(task)) {
      return util::Fail("任务已被取消");
    }
    std::string relative = pending[next];  // `pending` grows while it is listed
    if (auto listed = list(relative, tree, pending); !listed) {
      return std::unexpected(listed.error());
    }
  }
  return tree;
}

}  // namespace

util::Result<Tree> WalkLocal(const std::string& root, const Task& task) {
  return walk(task, [&](const std::string& relative, Tree& tree, auto& pending) {
    return listLocal(root, relative, tree, pending);
  });
}

util::Result<Tree> WalkRemote(sftp::Client& client, const std::string& root, const Task& task) {
  return walk(task, [&](const std::string& relative, Tree& tree, auto& pending) {
    return listRemote(client, root, relative, tree, pending);
  });
}

}  // namespace corvane::transfer

/*
 * Checks that one owner listens on a socket path and that later claims pass their requests to it.
 * Claim has three outcomes the tests tell apart: an error, a null pointer when the request was
 * handed over, or an object for the caller that is to listen. That object is given a sink through
 * Serve, often a Received that records the requests under a lock. The socket tests work in their
 * own temporary folders, so their paths do not collide.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace corvane::platform {
namespace {

// The requests a running instance was handed, in order.
class Received {
 public:
  std::function<void(std::string)> Sink() {
    return [this](std::string request) {
      std::lock_guard lock(mu);
      requests.push_back(std::move(request));
    };
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the lock.
  std::vector<std::string> All() {
    std::lock_guard lock(mu);
    return requests;
  }

 private:
  std::mutex mu;
  std::vector<std::string> requests;
};

std::unique_ptr<SingleInstance> claimToListen(const std::string& path) {
  auto claimed = SingleInstance::Claim(path, "");
  // ASSERT macros need a function that returns void, so the failure is recorded by hand and null
  // is returned.
  if (!claimed) {
    ADD_FAILURE() << claimed.error();
    return nullptr;
  }
  EXPECT_NE(*claimed, nullptr) << "handed over where nobody listens";
  return std::move(*claimed);
}

bool handsOver(const std::string& path, std::string_view request) {
  auto claimed = SingleInstance::Claim(path, request);
  EXPECT_TRUE(claimed) << claimed.error();
  return claimed && *claimed == nullptr;
}

TEST(SingleInstance, LaterStartsHandTheirRequestsToTheRunningOne) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "instance.sock").string();
  auto running = claimToListen(path);
  ASSERT_NE(running, nullptr);
  // A start that comes while the first is still opening its window waits for it.
  auto early = std::async(std::launch::async, [&] { return handsOver(path, "root@early"); });
  Received received;
  running->Serve(received.Sink());
  EXPECT_TRUE(early.get());

  // The empty request counts too: it must arrive as an entry of its own.
  const std::vector<std::string> requests = {"ssh://root@10.0.0.5:2222", "",
                                             "sftp://张三@host/srv/文件"};
  for (const std::string& request : requests) {
    EXPECT_TRUE(handsOver(path, request)) << request;
  }
  std::vector<std::string> want = {"root@early"};
  want.insert(want.end(), requests.begin(), requests.end());
  // The order is fixed because early.get() returned before the loop and the hand-overs then ran
  // one after another. Nothing waits here, so the comparison needs the sink to have run by the
  // time a hand-over returns.
  EXPECT_EQ(received.All(), want);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "other users could reach the socket";
}

TEST(SingleInstance, StartsAtOnceLeaveExactlyOneListening) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "instance.sock").string();
  Received received;
  std::mutex mu;
  std::unique_ptr<SingleInstance> running;
  int listening = 0;
  std::vector<std::future<void>> starts;
  for (int i = 0; i < 4; ++i) {
    starts.push_back(std::async(std::launch::async, [&, i] {
      auto claimed = SingleInstance::Claim(path, "start " + std::to_string(i));
      ASSERT_TRUE(claimed) << claimed.error();
      if (*claimed != nullptr) {
        // The winner serves at once from its own thread: the other starts need it to take their
        // requests, and the loop below waits for them all.
        std::lock_guard lock(mu);
        ++listening;
        running = std::move(*claimed);
        running->Serve(received.Sink());
      }
    }));
  }
  for (auto& start : starts) {
    start.get();
  }
  EXPECT_EQ(listening, 1);
  // Four starts less the one that listens, whose own request does not reach its sink.
  EXPECT_EQ(received.All().size(), 3u);
}

TEST(SingleInstance, ASocketNobodyListensOnIsReplaced) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "instance.sock").string();
  {
    // What a crashed instance leaves: the socket file, bound, with nobody behind it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. As listen is
    // not called, a connection to it is refused.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
  }
  auto running = claimToListen(path);
  ASSERT_NE(running, nullptr);
  Received received;
  running->Serve(received.Sink());
  EXPECT_TRUE(handsOver(path, "host"));
  EXPECT_EQ(received.All(), std::vector<std::string>{"host"});
}

TEST(SingleInstance, AnInstanceThatEndsRemovesItsSocketForTheNextStart) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "instance.sock").string();
  // The returned object is a temporary destroyed at the end of this statement, so the check below
  // sees the state after the instance has ended.
  claimToListen(path)->Serve([](std::string) {});
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_NE(claimToListen(path), nullptr);
}

TEST(SingleInstance, APathTooLongForASocketIsAnError) {
  testing::TempDir dir;
  // A Unix socket address holds 108 bytes of path on Linux, so a name of 120 characters cannot fit
  // whatever the folder.
  const std::string path = (dir.Path() / std::string(120, 's')).string();
  auto claimed = SingleInstance::Claim(path, "");
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().find("too long"), std::string::npos) << claimed.error();
}

TEST(InstanceSocketPath, OneNameForEachDataFolderInTheRuntimeFolder) {
  {
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    const std::string home = InstanceSocketPath("/home/a/.corvane");
    EXPECT_TRUE(home.starts_with("/run/user/1000/corvane-")) << home;
    // The name must be repeatable, or a later start would look for the running one at another
    // path.
    EXPECT_EQ(InstanceSocketPath("/home/a/.corvane"), home);
    EXPECT_NE(InstanceSocketPath("/tmp/test-home/.corvane"), home);
  }
  // An unset and an empty variable are treated alike: the socket goes into the data folder itself.
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    testing::ScopedEnv unset("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(InstanceSocketPath("/home/a/.corvane"), "/home/a/.corvane/instance.sock");
  }
}

}  // namespace
}  // namespace corvane::platform

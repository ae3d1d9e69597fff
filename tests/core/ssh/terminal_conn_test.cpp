#include "core/ssh/terminal_conn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "core/ssh/ssh_test_support.h"

namespace corvane::ssh {
namespace {

using corvane::testing::SshServer;
using corvane::testing::TempDir;

class TerminalConnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<SshServer>();
    key = server->MakeUserKey("id_terminal", "ed25519", false, "");
  }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    auto dialled =
        Client::Dial(testing::keyHost(*server, key), testing::trustingOptions(*server, dir.Path()));
    ASSERT_TRUE(dialled) << dialled.error().Message();
    client = std::move(*dialled);
  }

  // Reads until `needle` shows up in the output (or the stream ends) and returns all of it.
  static std::string readUntil(TerminalConn& term, const std::string& needle) {
    std::string seen;
    char buf[4096];
    while (seen.find(needle) == std::string::npos) {
      auto n = term.Read(buf, sizeof buf);
      if (!n || *n == 0) {
        break;
      }
      seen.append(buf, *n);
    }
    return seen;
  }

  static inline std::unique_ptr<SshServer> server;
  static inline std::filesystem::path key;
  TempDir dir;
  std::unique_ptr<Client> client;
};

TEST_F(TerminalConnTest, DefaultSizesAndEchoRoundTrip) {
  auto term = client->OpenTerminal(0, 0);
  ASSERT_TRUE(term) << term.error().Message();
  ASSERT_TRUE((*term)->Write("stty size; echo SIZE-DONE\n"));
  EXPECT_NE(readUntil(**term, "35 120").find("35 120"), std::string::npos);

  ASSERT_TRUE((*term)->Resize(0, 0));
  ASSERT_TRUE((*term)->Write("stty size; echo 'RE''SIZED'\n"));
  std::string out = readUntil(**term, "RESIZED");
  EXPECT_NE(out.find("24 80"), std::string::npos) << out;
}

TEST_F(TerminalConnTest, ActivityCallbacksFollowLineEndsAndData) {
  auto term = client->OpenTerminal(100, 30);
  ASSERT_TRUE(term);
  std::atomic<int> enters = 0;
  std::atomic<int> outputs = 0;
  (*term)->SetActivityCallbacks([&] { ++enters; }, [&] { ++outputs; });

  struct Case {
    const char* bytes;
    int enters;
  } cases[] = {{"ab", 0}, {"\r", 1}, {"cd\n", 1}, {"x\ry\n", 1}, {"", 0}};
  int expected = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE((*term)->Write(c.bytes));
    expected += c.enters;
    EXPECT_EQ(enters.load(), expected) << c.bytes;
  }
  ASSERT_TRUE((*term)->Write("echo OUT-MARK\n"));
  readUntil(**term, "OUT-MARK");
  EXPECT_GT(outputs.load(), 0);
}

TEST_F(TerminalConnTest, CloseEndsTheStreamAndLaterWritesAreEndOfStream) {
  auto term = client->OpenTerminal(0, 0);
  ASSERT_TRUE(term);
  std::atomic<int> outputs = 0;
  (*term)->SetActivityCallbacks(nullptr, [&] { ++outputs; });
  ASSERT_TRUE((*term)->Close());
  ASSERT_TRUE((*term)->Close());

  char buf[256];
  while (true) {
    auto n = (*term)->Read(buf, sizeof buf);
    ASSERT_TRUE(n);
    if (*n == 0) {
      break;
    }
  }
  int before = outputs.load();
  EXPECT_EQ((*term)->Read(buf, sizeof buf).value(), 0u);
  EXPECT_EQ(outputs.load(), before) << "no output callback for a zero-byte read";

  auto written = (*term)->Write("ls\n");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().Is(util::ErrorKind::EndOfStream));
  EXPECT_TRUE((*term)->Resize(90, 20));
}

// The stream ends with the shell, and then tells how it ended: with a status, or with none
// when it was killed.
TEST_F(TerminalConnTest, ShellExitEndsTheStreamWithItsStatus) {
  struct Case {
    const char* command;
    std::optional<int> status;
  } cases[] = {{"exit\n", 0},
               {"exit 3\n", 3},
               {"exec sh -c 'echo LAST; exit 3'\n", 3},
               {"kill -9 $$\n", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto term = client->OpenTerminal(0, 0);
    ASSERT_TRUE(term);
    EXPECT_EQ((*term)->ExitStatus(), std::nullopt) << "none while the shell runs";
    ASSERT_TRUE((*term)->Write(c.command));
    readUntil(**term, "\x01never");
    char buf[16];
    EXPECT_EQ((*term)->Read(buf, sizeof buf).value(), 0u);
    EXPECT_EQ((*term)->ExitStatus(), c.status);
  }
}

TEST_F(TerminalConnTest, ClosedClientRefusesNewTerminals) {
  ASSERT_TRUE(client->Close());
  ASSERT_TRUE(client->Close());
  auto term = client->OpenTerminal(0, 0);
  ASSERT_FALSE(term);
  EXPECT_EQ(term.error().Message(), "SSH 连接已关闭");
}

TEST_F(TerminalConnTest, ClientCloseEndsARunningShell) {
  auto term = client->OpenTerminal(0, 0);
  ASSERT_TRUE(term);
  std::thread closer([&] { client->Close(); });
  readUntil(**term, "\x01never");
  closer.join();
  char buf[16];
  EXPECT_EQ((*term)->Read(buf, sizeof buf).value(), 0u);
}

TEST_F(TerminalConnTest, DroppedConnectionEndsTheStream) {
  auto term = client->OpenTerminal(0, 0);
  ASSERT_TRUE(term);
  ASSERT_TRUE((*term)->Write("echo READY\n"));
  readUntil(**term, "READY");
  server->KillSessions();
  readUntil(**term, "\x01never");
  char buf[16];
  EXPECT_EQ((*term)->Read(buf, sizeof buf).value(), 0u);
  EXPECT_EQ((*term)->ExitStatus(), std::nullopt) << "a lost connection reports no exit";
}

// Readers stream while other threads write, resize and close: run under TSan for the locking.
TEST_F(TerminalConnTest, ConcurrentReadWriteResizeAndClose) {
  auto opened = client->OpenTerminal(0, 0);
  ASSERT_TRUE(opened);
  std::shared_ptr<TerminalConn> term = std::move(*opened);
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    char buf[1024];
    while (term->Read(buf, sizeof buf).value_or(0) > 0) {
    }
  });
  std::thread writer([&] {
    for (int i = 0; !stop && i < 200; ++i) {
      (void)term->Write("echo line-" + std::to_string(i) + "\n");
    }
  });
  std::thread resizer([&] {
    for (int i = 0; !stop && i < 100; ++i) {
      (void)term->Resize(80 + i % 40, 24 + i % 10);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  term->SetActivityCallbacks([] {}, [] {});
  ASSERT_TRUE(term->Close());
  stop = true;
  writer.join();
  resizer.join();
  reader.join();
}

}  // namespace
}  // namespace corvane::ssh

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ssh/client.h"
#include "core/ssh/ssh_test_support.h"
#include "platform/sockets.h"
#include "session/forward_runners.h"
#include "support/delay_relay.h"
#include "support/echo_server.h"
#include "support/sshd.h"

extern char** environ;

namespace corvane::session {
namespace {

using Clock = std::chrono::steady_clock;
using corvane::testing::SshServer;

constexpr size_t kStream = 256 << 20;
constexpr int kRoundTripMs = 20;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server on 127.0.0.1 that reads and discards what each connection sends and answers one byte
// once kStream bytes have come: the sender's clock then stops when the last byte has arrived,
// not when it left the sender's buffers, and nothing flows the other way while it runs.
class Sink {
 public:
  Sink() {
    auto listening = platform::ListenTcp("", 0);
    if (!listening) {
      throw std::runtime_error("sink: " + listening.error().reason);
    }
    listener = *listening;
    port = platform::BoundPort(listener);
    acceptor = std::thread([this] { acceptAll(); });
  }
  ~Sink() {
    ::shutdown(listener, SHUT_RDWR);
    acceptor.join();
    ::close(listener);
    for (auto& reader : readers) {
      reader.join();
    }
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  int Port() const { return port; }

 private:
  void acceptAll() {
    for (;;) {
      const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) {
        return;
      }
      std::lock_guard lock(mu);
      readers.emplace_back([socket] { drain(socket); });
    }
  }

  // Connections that end early (a probe that the port accepts) just close.
  static void drain(int socket) {
    std::vector<char> buffer(1 << 20);
    size_t total = 0;
    for (;;) {
      const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
      if (got <= 0) {
        break;
      }
      const bool arrived = total < kStream && total + static_cast<size_t>(got) >= kStream;
      total += static_cast<size_t>(got);
      if (arrived) {
        platform::SendAll(socket, "k");
      }
    }
    ::close(socket);
  }

  int listener = -1;
  int port = 0;
  std::mutex mu;  // guards readers
  std::list<std::thread> readers;
  std::thread acceptor;
};

// Seconds from connecting to `port` until the sink has all kStream bytes sent through it.
double pushSeconds(int port) {
  static const std::string block(1 << 20, 'x');
  const auto start = Clock::now();
  const int socket = testing::ConnectLocal(port);
  if (socket < 0) {
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  for (size_t sent = 0; sent < kStream; sent += block.size()) {
    platform::SendAll(socket, block);
  }
  char answer = 0;
  const bool answered = ::recv(socket, &answer, 1, 0) == 1;
  ::close(socket);
  if (!answered) {
    throw std::runtime_error("the sink did not get the whole stream");
  }
  return secondsSince(start);
}

// A port nothing listens on now, for OpenSSH's client to take.
int freePort() {
  const int socket = platform::ListenTcp("", 0).value();
  const int port = platform::BoundPort(socket);
  ::close(socket);
  return port;
}

bool accepts(int port) {
  const int socket = testing::ConnectLocal(port);
  if (socket < 0) {
    return false;
  }
  ::close(socket);
  return true;
}

// Starts a program found on the PATH, without a shell.
pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + args[0]);
  }
  return pid;
}

// OpenSSH's `ssh -N -L` to the sink, logged in with the key; ready once its port accepts, which
// it does only after logging in.
class OpenSshForward {
 public:
  OpenSshForward(const SshServer& server, const std::filesystem::path& key, int sshPort,
                 int sinkPort)
      : port(freePort()) {
    const std::string forward = std::to_string(port) + ":127.0.0.1:" + std::to_string(sinkPort);
    pid = spawn({"ssh", "-N", "-L", forward, "-i", key.string(), "-p", std::to_string(sshPort),
                 "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                 "BatchMode=yes", "-o", "ExitOnForwardFailure=yes", "-o", "LogLevel=ERROR",
                 SshServer::CurrentUser() + "@127.0.0.1"});
    waitUntilReady(server);
  }
  ~OpenSshForward() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  OpenSshForward(const OpenSshForward&) = delete;
  OpenSshForward& operator=(const OpenSshForward&) = delete;

  int Port() const { return port; }

 private:
  void waitUntilReady(const SshServer& server) {
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    while (!accepts(port)) {
      const bool exited = ::waitpid(pid, nullptr, WNOHANG) == pid;
      if (exited || Clock::now() > giveUp) {
        if (!exited) {
          ::kill(pid, SIGTERM);
          ::waitpid(pid, nullptr, 0);
        }
        throw std::runtime_error("ssh -L did not listen:\n" + server.Log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  int port;
  pid_t pid = -1;
};

struct Setup {
  SshServer server;
  std::filesystem::path key = server.MakeUserKey("id_bench", "ed25519", false, "");
  testing::DelayRelay relay{server.Port(), std::chrono::milliseconds(kRoundTripMs / 2)};
  Sink sink;

  Setup() { ::signal(SIGPIPE, SIG_IGN); }

  int sshPort(bool relayed) const { return relayed ? relay.Port() : server.Port(); }

  std::unique_ptr<ssh::Client> dial(bool relayed) {
    auto host = ssh::testing::keyHost(server, key);
    host->Port = sshPort(relayed);
    ssh::DialOptions options;
    options.knownHostsFile = (server.Dir() / "client_known_hosts").string();
    options.confirmHostKey = [](const ssh::HostKeyQuestion&) { return true; };
    return std::move(ssh::Client::Dial(host, options).value());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Our local forward to the sink over one connection, as a session runs it.
struct OurForward {
  std::unique_ptr<ssh::Client> client;
  std::unique_ptr<ForwardRunner> runner;

  explicit OurForward(bool relayed) : client(setup().dial(relayed)) {
    model::Forward forward;
    forward.TargetHost = "127.0.0.1";
    forward.TargetPort = setup().sink.Port();
    runner = StartForward(forward, client->SshClient(), {}).value();
  }
  ~OurForward() {
    runner.reset();  // its connections end before the connection they ride on
  }
  int Port() const { return runner->Port(); }
};

double rate(double seconds) {
  return static_cast<double>(kStream) / seconds / 1e6;
}

// 256 MiB through a local forward to a sink, by Corvane and by OpenSSH's client against the same
// server in the same run, so each figure stands beside its anchor. Loopback runs are short and
// vary with what else the machine does: each takes its best of two, the two taking turns.
// range(0): 1 through the relay that adds a 20 ms round trip, 0 loopback.
void BM_LocalForward_Corvane_OpenSSH(benchmark::State& state) {
  const bool relayed = state.range(0) == 1;
  const int tries = relayed ? 1 : 2;
  OurForward ours(relayed);
  OpenSshForward theirs(setup().server, setup().key, setup().sshPort(relayed), setup().sink.Port());
  for (auto _ : state) {
    double corvane = pushSeconds(ours.Port());
    double openSsh = pushSeconds(theirs.Port());
    for (int i = 1; i < tries; ++i) {
      corvane = std::min(corvane, pushSeconds(ours.Port()));
      openSsh = std::min(openSsh, pushSeconds(theirs.Port()));
    }
    state.SetIterationTime(corvane);
    state.counters["MB_per_s"] = rate(corvane);
    state.counters["openssh_MB_per_s"] = rate(openSsh);
    state.counters["x_openssh"] = openSsh / corvane;
  }
}

// Reads the terminal until `marker` shows.
void readUntil(ssh::TerminalConn& term, const std::string& marker) {
  std::string seen;
  char buf[4096];
  while (seen.find(marker) == std::string::npos) {
    const size_t n = term.Read(buf, sizeof buf).value_or(0);
    if (n == 0) {
      return;
    }
    seen.append(buf, n);
    if (seen.size() > 4 * marker.size()) {
      seen.erase(0, seen.size() - marker.size());
    }
  }
}

// Milliseconds from each of `count` keystrokes to its echo, sorted.
std::vector<double> echoes(ssh::TerminalConn& term, int count) {
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    (void)term.Write("k");
    readUntil(term, "k");
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

// Keystroke echo in the terminal of the connection that carries the forward, idle and while
// streams move through the forward without a pause.
// range(0): 1 through the relay that adds a 20 ms round trip, 0 loopback.
void BM_KeystrokeEchoDuringForward(benchmark::State& state) {
  constexpr int kSamples = 100;
  OurForward ours(state.range(0) == 1);
  auto term = ours.client->OpenTerminal(0, 0).value();
  (void)term->Write("echo RE''ADY; exec cat\n");
  readUntil(*term, "READY\r\n");
  std::vector<double> idle;
  std::vector<double> loaded;
  for (auto _ : state) {
    idle = echoes(*term, kSamples);
    std::atomic<bool> stop = false;
    auto load = std::async(std::launch::async, [&] {
      while (!stop) {
        pushSeconds(ours.Port());
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the stream ramp up
    loaded = echoes(*term, kSamples);
    stop = true;
    load.get();
    state.SetIterationTime(loaded[loaded.size() / 2] / 1000);
  }
  state.counters["idle_median_ms"] = idle[idle.size() / 2];
  state.counters["loaded_median_ms"] = loaded[loaded.size() / 2];
  state.counters["loaded_p95_ms"] = loaded[loaded.size() * 95 / 100];
}

BENCHMARK(BM_LocalForward_Corvane_OpenSSH)
    ->ArgName("relay")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeEchoDuringForward)
    ->ArgName("relay")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::session

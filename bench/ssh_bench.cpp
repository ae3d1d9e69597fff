/*
 * Measures the shell channel of an SSH connection to a local test sshd: how fast a large file
 * streams through it, for Corvane's client and for OpenSSH's, and how long a keystroke takes to
 * come back. One Setup, built on first use, holds the server, the key and the files. Each Corvane
 * benchmark dials its own connection and brings the remote shell to a known state before it starts
 * a clock; readUntil() then ends each timed stretch when the expected text arrives.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include "core/ssh/client.h"
#include "support/delay_relay.h"
#include "support/process.h"
#include "support/sshd.h"

namespace corvane::ssh {
namespace {

using Clock = std::chrono::steady_clock;
using corvane::testing::SshServer;

constexpr size_t kBigFile = 256 << 20;

struct Setup {
  SshServer server;
  std::filesystem::path key = server.MakeUserKey("id_bench", "ed25519", false, "");
  std::filesystem::path big = server.Dir() / "big.bin";
  std::filesystem::path empty = server.Dir() / "empty.bin";

  Setup() {
    std::ofstream out(big, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (size_t i = 0; i < kBigFile / block.size(); ++i) {
      out << block;
    }
    std::ofstream(empty).close();
  }

  std::unique_ptr<Client> dial(int port) {
    auto host = std::make_shared<model::Host>();
    host->Address = "127.0.0.1";
    host->Port = port;
    host->Username = SshServer::CurrentUser();
    host->AuthType = model::auth_type::KeyFile;
    host->KeyPath = key.string();
    DialOptions options;
    options.knownHostsFile = (server.Dir() / "client_known_hosts").string();
    options.confirmHostKey = [](const HostKeyQuestion&) { return true; };
    return std::move(Client::Dial(host, options).value());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Reads until the marker arrives; returns the bytes read.
size_t readUntil(TerminalConn& term, const std::string& marker) {
  std::string tail;
  size_t total = 0;
  std::vector<char> buf(256 << 10);
  for (;;) {
    size_t n = term.Read(buf.data(), buf.size()).value_or(0);
    // Zero stands for a failed read as well as an end of data, and the count returned does not
    // tell whether the marker was seen.
    if (n == 0) {
      return total;
    }
    total += n;
    tail.append(buf.data(), n);
    if (tail.find(marker) != std::string::npos) {
      return total;
    }
    if (tail.size() > marker.size()) {
      // Keeps just enough to find a marker split between two reads: if one ends in "END-", those 4
      // bytes are among the 8 kept, and "MARK" in the next completes them. It also keeps the
      // search short however large the stream.
      tail.erase(0, tail.size() - marker.size());
    }
  }
}

// The shell channel's streaming rate: `cat` of a 256 MiB file, from the command to its end.
void BM_ShellCat_Corvane(benchmark::State& state) {
  auto client = setup().dial(setup().server.Port());
  auto term = client->OpenTerminal(200, 50).value();
  (void)term->Write("stty -echo; echo RE''ADY\n");
  // The quotes inside RE''ADY keep an echo of the typed line from matching, as stty has not yet
  // run when that line is sent.
  readUntil(*term, "READY\r\n");
  for (auto _ : state) {
    auto start = Clock::now();
    (void)term->Write("cat " + setup().big.string() + "; echo EN''D-MARK\n");
    // The file holds only the letter x, so the marker cannot turn up before cat has finished.
    readUntil(*term, "END-MARK");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}
BENCHMARK(BM_ShellCat_Corvane)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double openSshSeconds(const std::filesystem::path& file) {
  // -tt makes ssh ask for a remote terminal although its input may not be one, so the file passes
  // through a terminal here as it does for Corvane.
  std::string command =
      "ssh -tt -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
      "-o LogLevel=ERROR -i " +
      setup().key.string() + " -p " + std::to_string(setup().server.Port()) + " " +
      SshServer::CurrentUser() + "@127.0.0.1 cat " + file.string() + " > /dev/null";
  auto start = Clock::now();
  corvane::testing::RunCommand({"sh", "-c", command});
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// OpenSSH's client on the same server and cipher; its fixed cost (an empty file) is taken off.
void BM_ShellCat_OpenSSH(benchmark::State& state) {
  for (auto _ : state) {
    double fixed = openSshSeconds(setup().empty);
    double whole = openSshSeconds(setup().big);
    // A fixed cost of 0.3 s and a whole of 2.3 s give 2.0 s; the floor keeps noise from making the
    // time zero or negative.
    state.SetIterationTime(std::max(whole - fixed, 1e-6));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}
BENCHMARK(BM_ShellCat_OpenSSH)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One keystroke to its echo by the remote terminal, 200 times; median and 95th percentile.
void BM_KeystrokeEcho(benchmark::State& state) {
  // Declared before client so that it outlives the connection running through it.
  std::unique_ptr<corvane::testing::DelayRelay> relay;
  int port = setup().server.Port();
  if (state.range(0) > 0) {
    // The relay gets half the round trip, so an argument of 20 passes 10 ms; with 0 there is no
    // relay and the client dials the server directly.
    relay = std::make_unique<corvane::testing::DelayRelay>(
        port, std::chrono::milliseconds(state.range(0) / 2));
    port = relay->Port();
  }
  auto client = setup().dial(port);
  auto term = client->OpenTerminal(0, 0).value();
  (void)term->Write("echo RE''ADY; exec cat\n");
  readUntil(*term, "READY\r\n");
  std::vector<double> samples;
  for (auto _ : state) {
    // Each iteration starts afresh, so the counters after the loop describe the last one.
    samples.clear();
    for (int i = 0; i < 200; ++i) {
      auto start = Clock::now();
      (void)term->Write("k");
      readUntil(*term, "k");
      samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    state.SetIterationTime(samples[samples.size() / 2] / 1000);
  }
  // Of 200 sorted samples this takes index 100, the upper of the two middle ones; the percentile
  // below takes index 190.
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["p95_ms"] = samples[samples.size() * 95 / 100];
}
BENCHMARK(BM_KeystrokeEcho)
    ->Arg(0)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::ssh

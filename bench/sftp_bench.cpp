/*
 * Measures SFTP uploads, downloads and directory listings, and keystroke echo during downloads,
 * against a local test sshd reached directly or through a delaying relay; OpenSSH's sftp is timed
 * beside the single transfers and the listings. The benchmarks share one Setup with the server,
 * relays and test files, and those that drive Corvane open their own Session on it. A Session
 * queues tasks on its manager and blocks on promises which the manager's finish callback fulfils.
 * Each benchmark sets its iteration time itself, so its registration must ask for manual time.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>

#include "core/sftp/client.h"
#include "core/ssh/client.h"
#include "core/transfer/manager.h"
#include "openssh_sftp.h"
#include "support/delay_relay.h"
#include "support/process.h"
#include "support/sshd.h"

namespace corvane::transfer {
namespace {

using Clock = std::chrono::steady_clock;
using corvane::testing::SshServer;

// 536,870,912 bytes. The shift is done in int and still fits; 2048 << 20 would not.
constexpr size_t kBigFile = 512 << 20;
// Long links move fewer bytes per second, so their files are smaller to keep the run short.
constexpr size_t kRelayedFile = 256 << 20;
constexpr int kShortRoundTripMs = 20;
constexpr int kLongRoundTripMs = 100;

struct Setup {
  // Comes first because the initialisers below use it and run in order of declaration. It is also
  // destroyed last, after the relays that were given its port.
  SshServer server;
  std::filesystem::path key = server.MakeUserKey("id_bench", "ed25519", false, "");
  std::filesystem::path local = server.Dir() / "local";
  std::filesystem::path remote = server.Dir() / "remote";
  std::filesystem::path listing = server.Dir() / "listing";
  // Each relay is given half its round trip, the delay for one direction: 20 / 2 = 10 ms here and
  // 100 / 2 = 50 ms for the long one.
  corvane::testing::DelayRelay shortRelay{server.Port(),
                                          std::chrono::milliseconds(kShortRoundTripMs / 2)};
  corvane::testing::DelayRelay longRelay{server.Port(),
                                         std::chrono::milliseconds(kLongRoundTripMs / 2)};

  Setup() {
    for (const auto& dir : {local, remote, listing, server.Dir() / "uploaded"}) {
      std::filesystem::create_directories(dir);
    }
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
      // Gives 0, 138, 25 for i = 0, 1, 2. As 251 is prime and does not divide 7919, any 251
      // neighbouring bytes of a block hold each value from 0 to 250 once.
      block[i] = static_cast<char>(i * 7919 % 251);
    }
    for (const char* name : {"big-0", "big-1", "big-2", "relayed"}) {
      std::ofstream out(local / name, std::ios::binary);
      std::ofstream copy(remote / name, std::ios::binary);
      // The std::string makes this compare text; two character pointers would compare addresses.
      size_t size = name == std::string("relayed") ? kRelayedFile : kBigFile;
      // Only whole blocks are written, so the file sizes must be multiples of 1 MiB or the files
      // fall short of the byte counts used for the rates.
      for (size_t i = 0; i < size / block.size(); ++i) {
        out << block;
        copy << block;
      }
    }
    for (int i = 0; i < 10000; ++i) {
      std::ofstream(listing / ("file-" + std::to_string(i) + ".txt")) << i;
    }
  }

  // The port of the server (0) or of the relay with that round trip in milliseconds.
  int port(int roundTripMs) const {
    if (roundTripMs == 0) {
      return server.Port();
    }
    // Any other value than 0 or 20 gets the long relay, so a new round trip needs its own relay
    // and its own case here.
    return roundTripMs == kShortRoundTripMs ? shortRelay.Port() : longRelay.Port();
  }

  std::unique_ptr<ssh::Client> dial(int roundTripMs) {
    auto host = std::make_shared<model::Host>();
    host->Address = "127.0.0.1";
    host->Port = port(roundTripMs);
    host->Username = SshServer::CurrentUser();
    host->AuthType = model::auth_type::KeyFile;
    host->KeyPath = key.string();
    ssh::DialOptions options;
    options.knownHostsFile = (server.Dir() / "client_known_hosts").string();
    // Says yes to every host key question, so that connecting to the test server needs nobody at
    // the keyboard.
    options.confirmHostKey = [](const ssh::HostKeyQuestion&) { return true; };
    return std::move(ssh::Client::Dial(host, options).value());
  }
};

Setup& setup() {
  // Built on the first call and kept until the program exits. That call writes 3.5 GiB (1,792 MiB
  // in each of two directories), but it comes before a clock is started, so the figures leave it
  // out.
  static Setup s;
  return s;
}

// One connection, its SFTP client and a transfer queue, as a remote session has them.
struct Session {
  // Declared before sftp and manager, which depend on it, so the connection is the last of the
  // three to be destroyed.
  std::unique_ptr<ssh::Client> ssh;
  std::shared_ptr<sftp::Client> sftp;
  std::unique_ptr<Manager> manager;
  std::mutex mu;
  // Keyed by task ID. The finish callback and wait() may come in either order: operator[] creates
  // the promise for the first and finds it for the second, so a task that ends early is not
  // missed. A promise can be set once and give its future once, so each task may be waited for
  // only once.
  std::map<std::string, std::promise<void>> done;

  explicit Session(int roundTripMs) : ssh(setup().dial(roundTripMs)) {
    sftp = std::move(sftp::Client::NewClient(ssh->SshClient()).value());
    manager = std::make_unique<Manager>(sftp, 3);
    manager->SetOnTaskFinished([this](const std::shared_ptr<Task>& task) {
      std::lock_guard lock(mu);
      done[task->ID].set_value();
    });
  }

  void wait(const std::shared_ptr<Task>& task) {
    std::future<void> finished;
    {
      std::lock_guard lock(mu);
      finished = done[task->ID].get_future();
    }
    // Blocks with mu released; the callback needs mu to set the value, so waiting under the lock
    // would deadlock.
    finished.get();
  }

  // Runs `count` transfers at once and returns the seconds until all have finished.
  double transfer(bool upload, int count) {
    // count can be at most 3, since Setup writes only big-0 to big-2.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back("big-" + std::to_string(i));
    }
    return transfer(upload, names);
  }

  double transfer(bool upload, const std::vector<std::string>& names) {
    // Started before the tasks are queued, so the cost of queuing them counts too.
    auto start = Clock::now();
    std::vector<std::shared_ptr<Task>> tasks;
    for (const auto& name : names) {
      auto task = upload ? manager->AddUploadTask((setup().local / name).string(),
                                                  (setup().server.Dir() / "uploaded").string())
                         : manager->AddDownloadTask((setup().remote / name).string(),
                                                    (setup().server.Dir() / "downloaded").string());
      tasks.push_back(task.value());
    }
    // The order of waiting does not affect the result: a task that has already finished returns at
    // once, and the clock is read after the last.
    for (const auto& task : tasks) {
      wait(task);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

// OpenSSH's sftp running `commands` over loopback or a relay, its log-in taken off.
double openSshSeconds(int roundTripMs, const std::string& commands) {
  return bench::OpenSshSftpSeconds(setup().server, setup().key, setup().port(roundTripMs),
                                   commands);
}

// Rates are in decimal megabytes: 512 MiB in 2 s is 536,870,912 / 2 / 1e6 = 268.4 MB/s. seconds
// must be above zero.
void reportRate(benchmark::State& state, double seconds, size_t bytes) {
  state.SetIterationTime(seconds);
  state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
}

double openSshTransferSeconds(bool upload, int roundTripMs, const std::string& name) {
  // Setup does not create the two -openssh paths, so sftp takes them as file names and each run
  // overwrites the one before. The paths go into the batch unquoted and must hold no spaces.
  std::string command = upload ? "put " + (setup().local / name).string() + " " +
                                     (setup().server.Dir() / "uploaded-openssh").string() + "\n"
                               : "get " + (setup().remote / name).string() + " " +
                                     (setup().server.Dir() / "downloaded-openssh").string() + "\n";
  return openSshSeconds(roundTripMs, command);
}

// One file each way over loopback and two relays, by Corvane as it is, by Corvane kept to one
// SFTP channel, and by OpenSSH's sftp, all in the same run: each figure stands beside its anchors.
// range(0): 1 upload / 0 download; range(1): the relay's round trip in ms (0: loopback).
void BM_Transfer_Corvane_OneChannel_OpenSSH(benchmark::State& state) {
  bool upload = state.range(0) == 1;
  int roundTripMs = static_cast<int>(state.range(1));
  std::string name = roundTripMs == 0 ? "big-0" : "relayed";
  size_t bytes = roundTripMs == 0 ? kBigFile : kRelayedFile;
  // Loopback runs are short and vary with what else the machine does: each takes its best of
  // two, the two kinds of Corvane run taking turns so that neither always goes first.
  int tries = roundTripMs == 0 ? 2 : 1;
  Session session(roundTripMs);
  auto timed = [&](int channels) {
    // Both kinds of run share one session and its manager, so the channel count is set again
    // before each transfer.
    session.manager->SetChannelsPerFile(channels);
    return session.transfer(upload, {name});
  };
  for (auto _ : state) {
    double oneChannel = timed(1);
    double corvane = timed(sftp::Client::kMaxChannels);
    double openSsh = openSshTransferSeconds(upload, roundTripMs, name);
    // Starts at 1 because the runs above were the first try: two tries add one round, a single try
    // adds none.
    for (int i = 1; i < tries; ++i) {
      oneChannel = std::min(oneChannel, timed(1));
      corvane = std::min(corvane, timed(sftp::Client::kMaxChannels));
      openSsh = std::min(openSsh, openSshTransferSeconds(upload, roundTripMs, name));
    }
    reportRate(state, corvane, bytes);
    state.counters["one_channel_MB_per_s"] = static_cast<double>(bytes) / oneChannel / 1e6;
    state.counters["openssh_MB_per_s"] = static_cast<double>(bytes) / openSsh / 1e6;
    // Above 1 means that Corvane with all its channels was faster: 4 s on one channel against 2 s
    // gives 2.
    state.counters["x_one_channel"] = oneChannel / corvane;
    state.counters["x_openssh"] = openSsh / corvane;
  }
}

void BM_ThreeDownloadsAtOnce_Corvane(benchmark::State& state) {
  Session session(0);
  for (auto _ : state) {
    reportRate(state, session.transfer(false, 3), 3 * kBigFile);
  }
}

void BM_List10000Files_Corvane(benchmark::State& state) {
  // The session is opened before the loop, so connecting and logging in stay out of the listing
  // time.
  Session session(state.range(0) == 1 ? kShortRoundTripMs : 0);
  for (auto _ : state) {
    auto start = Clock::now();
    auto rows = session.sftp->ListDirectory(setup().listing.string());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::DoNotOptimize(rows);
  }
}

void BM_List10000Files_OpenSSH(benchmark::State& state) {
  int roundTripMs = state.range(0) == 1 ? kShortRoundTripMs : 0;
  for (auto _ : state) {
    state.SetIterationTime(openSshSeconds(roundTripMs, "ls -l " + setup().listing.string() + "\n"));
  }
}

// Keystroke echo in the shell channel while three downloads run on the same connection.
void BM_KeystrokeEchoUnderLoad(benchmark::State& state) {
  Session session(state.range(0) == 1 ? kShortRoundTripMs : 0);
  auto term = session.ssh->OpenTerminal(0, 0).value();
  auto readUntil = [&](const std::string& marker) {
    std::string seen;
    char buf[4096];
    while (seen.find(marker) == std::string::npos) {
      // A failed read counts as 0 bytes and ends the wait, so a closed channel cannot keep this
      // loop spinning.
      size_t n = term->Read(buf, sizeof buf).value_or(0);
      if (n == 0) {
        return;
      }
      seen.append(buf, n);
      if (seen.size() > 4 * marker.size()) {
        seen.erase(0, seen.size() - marker.size());
      }
    }
  };
  (void)term->Write("echo RE''ADY; exec cat\n");
  // The command spells the word RE''ADY, which the shell joins to READY. The terminal's echo of
  // the typed line therefore cannot match, only the output of echo.
  readUntil("READY\r\n");
  std::vector<double> idle, loaded;
  auto sample = [&](std::vector<double>& out) {
    for (int i = 0; i < 200; ++i) {
      auto start = Clock::now();
      (void)term->Write("k");
      // No newline is sent, so cat receives no line to print and the k that comes back is the
      // terminal's own echo.
      readUntil("k");
      out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The median and percentile below are read by index, which needs sorted samples.
    std::sort(out.begin(), out.end());
  };
  for (auto _ : state) {
    sample(idle);
    // transfer() blocks until its downloads end, so it runs on a thread of its own while this one
    // types.
    auto load = std::async(std::launch::async, [&] { session.transfer(false, 3); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the transfers ramp up
    sample(loaded);
    // Waits for the downloads, so that they cannot run on into a later idle sample, and rethrows
    // an exception from their thread.
    load.get();
    // The samples are in milliseconds, while SetIterationTime takes seconds.
    state.SetIterationTime(loaded[loaded.size() / 2] / 1000);
  }
  state.counters["idle_median_ms"] = idle[idle.size() / 2];
  state.counters["loaded_median_ms"] = loaded[loaded.size() / 2];
  // With 200 samples the index is 200 * 95 / 100 = 190; the medians use index 100.
  state.counters["loaded_p95_ms"] = loaded[loaded.size() * 95 / 100];
}

// Two directions over three links make six runs. Manual time lets each report Corvane's own
// seconds, though its body also runs the one-channel and OpenSSH transfers.
BENCHMARK(BM_Transfer_Corvane_OneChannel_OpenSSH)
    ->ArgsProduct({{1, 0}, {0, kShortRoundTripMs, kLongRoundTripMs}})
    ->ArgNames({"upload", "rtt_ms"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDownloadsAtOnce_Corvane)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List10000Files_Corvane)
    ->ArgName("relay")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List10000Files_OpenSSH)
    ->ArgName("relay")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeEchoUnderLoad)
    ->ArgName("relay")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::transfer

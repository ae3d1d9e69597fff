/*
 * Times how long a store takes to list all its hosts, after filling a new database in the temp
 * directory outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/storage/storage.h"

namespace corvane::storage {
namespace {

// Listing decrypts three secrets per host; this is what a start-up or a reload costs.
void BM_ListHosts(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "corvane-bench-storage";
  // Clears what an interrupted run may have left, so that the store holds only the hosts saved
  // below.
  std::filesystem::remove_all(dir);
  auto cipher = security::NewCipherService("").value();
  auto store = Storage::Open((dir / "corvane.db").string(), cipher).value();
  const auto count = state.range(0);
  for (std::int64_t i = 0; i < count; ++i) {
    model::Host h;
    h.Name = "host-" + std::to_string(i);
    h.Address = "10.0.0." + std::to_string(i % 250);
    h.AuthType = model::auth_type::KeyContent;
    h.Password = "password-" + std::to_string(i);
    h.KeyContent = std::string(400, 'k');
    h.Passphrase = "phrase";
    (void)store->SaveHost(h);
  }
  for (auto _ : state) {
    auto hosts = store->ListHosts();
    benchmark::DoNotOptimize(hosts);
  }
  // kIsRate divides by the measured time: 50 iterations of 1,000 hosts in 2 s give 25,000 per
  // second.
  state.counters["hosts_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
  // Closed first, because the next line deletes the directory holding its database.
  store->Close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ListHosts)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::storage

// A folder of 10,000 files served by pyftpdlib on the loopback address,
// listed through the browsing session (the request handed to its worker, the
// MLSD listing, the result handed back) and, as the peer in the same run, by
// `curl -s ftp://user:pass@127.0.0.1:PORT/dir/` started as a process (its own
// connect, log in, LIST and quit, plus the process start).
//
//  - BM_BrowseSessionList10k: a click on a folder of an open session.
//  - BM_BrowseSessionConnect10k: a new session each time: connect, log in,
//    enter /dir, build the tree and list it (what curl does, plus the tree).
//  - BM_FtpClientList10k: the same listing straight from FtpClient on an
//    open connection: what the session adds is the difference.
//  - BM_CurlList10k: the peer.
// "vs_curl" is curl's time over the session's (above 1: the session is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/BrowseSession.h"
#include "log/TransferLog.h"
#include "settings/SettingsStore.h"

#include "BenchSupport.h"

namespace {

using namespace zyfar;

constexpr int kServedFiles = 10000;
double g_curlSeconds = 0;  // one curl listing, measured first

// One pyftpdlib for the whole run, serving /dir with 10,000 files, and a
// private settings file (the connect stores the last site) with the log
// kept in memory.
struct Served : bench::ServedFolder<test::PyFtpdServer> {
    std::unique_ptr<test::TempDir> home;
};

Served& TheServer() {
    static Served served = [] {
        Served s;
        s.home = std::make_unique<test::TempDir>("zyfar-bench-home");
        SetSettingsFileForTesting(*s.home / "Zyfar.ini");
        LogSettings log;
        log.toFile = false;
        log.toScreen = false;
        TheTransferLog().ApplySettings(log);
        static_cast<bench::ServedFolder<test::PyFtpdServer>&>(s) =
            bench::ServeFolder<test::PyFtpdServer>("pyftpdlib", kServedFiles);
        return s;
    }();
    return served;
}

BrowseSite Site() { return {"127.0.0.1", "user", "pass", "/dir", TheServer().server->port()}; }

// Hands requests to a session and waits for their results.
class Waiter {
public:
    std::optional<BrowseResult> Wait(const BrowseSubmitted& s) {
        if (!s.accepted()) return std::nullopt;
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return result_ && result_->id == s.id; })) {
            return std::nullopt;
        }
        std::optional<BrowseResult> out = std::move(result_);
        result_.reset();
        return out;
    }
    BrowseSession& session() { return session_; }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<BrowseResult> result_;
    BrowseSession session_{[this](BrowseResult r) {
        std::lock_guard lock(mutex_);
        result_ = std::move(r);
        arrived_.notify_all();
    }};
};

void Report(benchmark::State& state, double secondsPerListing, std::size_t entries) {
    if (entries != static_cast<std::size_t>(kServedFiles)) state.SkipWithError("wrong entry count");
    state.counters["entries"] = static_cast<double>(entries);
    if (g_curlSeconds > 0) state.counters["vs_curl"] = g_curlSeconds / secondsPerListing;
}

void BM_CurlList10k(benchmark::State& state) {
    Served& served = TheServer();
    if (!bench::Ready(state, served)) return;
    const std::string url = "ftp://user:pass@127.0.0.1:" + std::to_string(served.server->port()) + "/dir/";
    g_curlSeconds = bench::TimeCurlListings(state, url, kServedFiles);
}
BENCHMARK(BM_CurlList10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrowseSessionList10k(benchmark::State& state) {
    Served& served = TheServer();
    if (!bench::Ready(state, served)) return;
    Waiter waiter;
    std::optional<BrowseResult> connected = waiter.Wait(waiter.session().Connect(Site(), {}, "nothing-matches"));
    if (!connected || !connected->result.ok()) {
        state.SkipWithError("connect failed");
        return;
    }
    std::size_t entries = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::optional<BrowseResult> r = waiter.Wait(waiter.session().Submit({BrowseListRequest{"/dir", "", {}}, {}}));
        if (!r || !r->result.ok() || !r->listing) {
            state.SkipWithError("listing failed");
            return;
        }
        entries = r->listing->files.size();
    }
    Report(state,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations()),
           entries);
}
BENCHMARK(BM_BrowseSessionList10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FtpClientList10k(benchmark::State& state) {
    Served& served = TheServer();
    if (!bench::Ready(state, served)) return;
    FtpConnectOptions options;
    options.host = "127.0.0.1";
    options.port = served.server->port();
    options.user = "user";
    options.password = "pass";
    FtpClient client;
    if (!client.Connect(options).ok()) {
        state.SkipWithError("connect failed");
        return;
    }
    std::size_t entries = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        FtpOutcome<std::vector<RemoteEntry>> listed = client.ListEntries("/dir");
        if (!listed.ok()) {
            state.SkipWithError(listed.result.text.c_str());
            return;
        }
        entries = listed.value.size();
    }
    Report(state,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations()),
           entries);
}
BENCHMARK(BM_FtpClientList10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrowseSessionConnect10k(benchmark::State& state) {
    Served& served = TheServer();
    if (!bench::Ready(state, served)) return;
    std::size_t entries = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Waiter waiter;
        std::optional<BrowseResult> r = waiter.Wait(waiter.session().Connect(Site()));
        if (!r || !r->result.ok() || !r->listing) {
            state.SkipWithError("connect and list failed");
            return;
        }
        entries = r->listing->files.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Closing (QUIT, log) belongs to the session's life, not to the listing.
        state.PauseTiming();
        (void)waiter.Wait({waiter.session().Close(), FtpOk()});
        state.ResumeTiming();
    }
    Report(state, seconds / static_cast<double>(state.iterations()), entries);
}
BENCHMARK(BM_BrowseSessionConnect10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

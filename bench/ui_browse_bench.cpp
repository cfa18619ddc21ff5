// The browsing lists with big folders, shown offscreen.
//
// Remote: a folder of 10,000 files served by pyftpdlib on the loopback
// address, listed through a connected BrowseSession and shown in a file list:
// from the request until the model holds the rows (to_model_ms) and until the
// list has painted them (the measured time). As the peer in the same run,
// curl lists the same folder as a process (connect, log in, LIST, quit, plus
// the process start), once on its own (BM_CurlList10k; "vs_curl_run" is its
// time over the list's) and once after each listing (curl_ms; "vs_curl" is
// curl's time over the list's, both under the same load). Goal: under 300 ms
// and not slower than curl (vs_curl at least 1).
//
// Local: a temporary folder of 100,000 files (empty but for sparse sizes and
// spread modification times). ListFolder + rows + the list painted: under
// 1 s. A click on each column heading (ascending and descending in turn) with
// the repaint: under 200 ms. Scrolling: the report view's scroll bar stepped a
// page at a time from top to bottom, each step painted; the longest step.
// Memory: the heap the shown list takes per row beyond the name's own bytes
// (rows, the view's per-row items); goal under 400 bytes.
//
// Comparison: two lists of 100,000 rows (every 7th size differs, every 13th
// name only on the left, the right filled up with names of its own): CompareFileLists and
// the selection of both lists (SelectRowsByFlags) with the repaint: under
// 200 ms.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/BrowseSession.h"
#include "engine/Comparison.h"
#include "platform/LocalFs.h"
#include "views/FileView.h"

namespace {

using namespace zyfar;

constexpr int kServedFiles = 10000;
constexpr int kLocalFiles = 100000;
double g_curlSeconds = 0;  // one curl listing, measured first

// A list for the bench only: a remote list without a tree.
class BenchList final : public CFileView {
public:
    explicit BenchList(bool utcTimes) : CFileView(utcTimes) {
        resize(900, 700);
        show();
    }
    [[nodiscard]] FileListKind Kind() const override { return FileListKind::Remote; }
    [[nodiscard]] CBrowseTree* BrowseTree() const override { return nullptr; }
};

// Counts the paints of a list's rows.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* viewport) { viewport->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Serves events until each list has painted once more (at most 5 s); false
// when one did not.
bool UntilPainted(std::initializer_list<const PaintCounter*> lists) {
    std::vector<int> before;
    for (const PaintCounter* p : lists) before.push_back(p->count);
    auto allPainted = [&] {
        std::size_t i = 0;
        for (const PaintCounter* p : lists)
            if (p->count == before[i++]) return false;
        return true;
    };
    QElapsedTimer waited;
    waited.start();
    while (!allPainted() && waited.elapsed() < 5000) QApplication::processEvents();
    return allPainted();
}
bool UntilPainted(const PaintCounter& paints) { return UntilPainted({&paints}); }

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Bytes handed out by malloc, the big blocks it maps separately included.
long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

std::size_t HeapOf(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

FileRow RowOf(const LocalEntry& e) {
    FileRow row;
    row.name = e.name;
    row.size = e.size;
    row.modified = e.modified;
    row.created = e.created;
    row.kind = e.isFolder ? (e.isSymlink ? FileRowKind::LinkFolder : FileRowKind::Folder)
                          : (e.isSymlink ? FileRowKind::LinkFile : FileRowKind::File);
    row.hidden = e.hidden;
    row.readOnly = e.readOnly;
    return row;
}

FileRow RowOf(const BrowseEntry& e) {
    FileRow row;
    row.name = e.entry.name;
    row.size = e.entry.size;
    row.sizeApproximate = e.entry.sizeApproximate;
    row.modified = RemoteTimeToEpoch(e.entry.modified).value_or(kNoTime);
    switch (e.kind) {
    case BrowseEntryKind::File: row.kind = FileRowKind::File; break;
    case BrowseEntryKind::Folder: row.kind = FileRowKind::Folder; break;
    case BrowseEntryKind::LinkFolder: row.kind = FileRowKind::LinkFolder; break;
    case BrowseEntryKind::LinkFile: row.kind = FileRowKind::LinkFile; break;
    }
    return row;
}

std::vector<FileRow> RowsOf(const LocalListing& listing) {
    std::vector<FileRow> rows;
    rows.reserve(listing.entries.size());
    for (const LocalEntry& e : listing.entries) rows.push_back(RowOf(e));
    return rows;
}

// ---- remote ----------------------------------------------------------------------------

using Served = bench::ServedFolder<test::PyFtpdServer>;

Served& TheServer() {
    static Served served = bench::ServeFolder<test::PyFtpdServer>("pyftpdlib", kServedFiles);
    return served;
}

void BM_CurlList10k(benchmark::State& state) {
    Served& served = TheServer();
    if (!bench::Ready(state, served)) return;
    const std::string url = "ftp://user:pass@127.0.0.1:" + std::to_string(served.server->port()) + "/dir/";
    g_curlSeconds = bench::TimeCurlListings(state, url, kServedFiles);
}
BENCHMARK(BM_CurlList10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A click on a folder of an open session: the request, the listing on the
// session's worker, the rows made there and posted once to the GUI thread,
// one model reset, the paint.
void BM_RemoteListShown10k(benchmark::State& state) {
    Served& served = TheServer();
    if (!bench::Ready(state, served)) return;
    BenchList list(true);
    PaintCounter paints(list.ReportView()->viewport());
    QEventLoop loop;
    std::uint64_t waitingFor = 0;
    bool ok = false;
    std::chrono::steady_clock::time_point filled;
    BrowseSession session([&](BrowseResult r) {
        // The worker's thread: make the rows here, hand them over in one post.
        auto rows = std::make_shared<std::vector<FileRow>>();
        const bool good = r.result.ok() && r.listing.has_value();
        if (good) {
            rows->reserve(r.listing->folders.size() + r.listing->files.size());
            for (const BrowseEntry& e : r.listing->folders) rows->push_back(RowOf(e));
            for (const BrowseEntry& e : r.listing->files) rows->push_back(RowOf(e));
        }
        QMetaObject::invokeMethod(
            &loop,
            [&, id = r.id, rows, good, folder = good ? r.listing->folder : std::string()]() mutable {
                if (id != waitingFor) return;
                ok = good;
                if (good) list.Files()->SetRows(std::move(folder), std::move(*rows));
                filled = std::chrono::steady_clock::now();
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    const BrowseSite site{"127.0.0.1", "user", "pass", "/dir", served.server->port()};
    auto run = [&](BrowseSubmitted submitted) {
        ok = false;
        if (!submitted.accepted()) return false;
        waitingFor = submitted.id;
        loop.exec();
        return ok;
    };
    if (!run(session.Connect(site, {}, "nothing-matches"))) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string url = "ftp://user:pass@127.0.0.1:" + std::to_string(served.server->port()) + "/dir/";
    test::TempDir tmp("zyfar-bench-curl");
    double toModel = 0;
    double total = 0;
    double curlMs = 0;
    for (auto _ : state) {
        list.Files()->SetRows({}, {});  // an empty list before each click, as after a folder change
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        if (!run(session.Submit({BrowseListRequest{"/dir", "", {}}, {}}))) {
            state.SkipWithError("listing failed");
            return;
        }
        if (!UntilPainted(paints)) {
            state.SkipWithError("the list did not paint");
            return;
        }
        const auto end = std::chrono::steady_clock::now();
        toModel += Ms(filled - start);
        total += Ms(end - start);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // curl right after, so that both meet the same load of a shared machine.
        if (bench::CurlInstalled()) {
            const auto curlStart = std::chrono::steady_clock::now();
            if (bench::RunCurl(url, tmp / "listing.txt") != 0) {
                state.SkipWithError("curl failed");
                return;
            }
            curlMs += Ms(std::chrono::steady_clock::now() - curlStart);
        }
    }
    if (list.RowCount() != kServedFiles) state.SkipWithError("wrong row count");
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = list.RowCount();
    state.counters["to_model_ms"] = toModel / n;
    state.counters["to_paint_ms"] = total / n;
    if (g_curlSeconds > 0) state.counters["vs_curl_run"] = g_curlSeconds * 1000.0 / (total / n);
    if (curlMs > 0) {
        state.counters["curl_ms"] = curlMs / n;
        state.counters["vs_curl"] = curlMs / total;
    }
    (void)session.Close();
}
BENCHMARK(BM_RemoteListShown10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// ---- local -----------------------------------------------------------------------------

const char* const kSuffixes[] = {".txt", ".dat", ".jpg", ".png", ".cpp", ".h", ".tar.gz", ".pdf", ".html", ""};

// The 100,000-file folder, made once: sparse sizes from 0 to about 4 GiB
// (above 2^31 included), modification times spread over ten years.
struct LocalFolder {
    test::TempDir dir{"zyfar-browse-bench"};
    std::string path;
    std::string error;
    double createSeconds = 0;

    static LocalFolder& Get() {
        static LocalFolder folder;
        return folder;
    }

    LocalFolder() {
        const auto start = std::chrono::steady_clock::now();
        path = dir / "big";
        if (::mkdir(path.c_str(), 0700) != 0) {
            error = "cannot make the folder";
            return;
        }
        const int folderFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        char name[64];
        for (int i = 0; i < kLocalFiles && error.empty(); ++i) {
            std::snprintf(name, sizeof name, "%s_%06d%s", i % 3 == 0 ? "Report" : "data", (i * 7919) % kLocalFiles,
                          kSuffixes[i % 10]);
            const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                error = std::string("cannot make ") + name;
                break;
            }
            const off_t size = static_cast<off_t>((static_cast<std::uint64_t>(i) * 2654435761u) % (std::uint64_t{1} << 32));
            const timespec times[2] = {{0, UTIME_OMIT}, {1500000000 + static_cast<time_t>((i * 104729L) % 315360000L), 0}};
            if (::ftruncate(fd, size) != 0 || ::futimens(fd, times) != 0) error = std::string("cannot size ") + name;
            ::close(fd);
        }
        ::close(folderFd);
        createSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// One shown list of the big folder for the sorting and scrolling runs.
BenchList& ShownLocalList() {
    static BenchList* list = [] {
        auto* l = new BenchList(false);
        l->Files()->SetRows(LocalFolder::Get().path, RowsOf(ListFolder(LocalFolder::Get().path)));
        QApplication::processEvents();
        return l;
    }();
    return *list;
}

void BM_LocalListShown100k(benchmark::State& state) {
    LocalFolder& folder = LocalFolder::Get();
    if (!folder.error.empty()) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    double listMs = 0, rowsMs = 0, total = 0;
    long bytesPerRow = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const long heapBefore = HeapInUse();
        const auto start = std::chrono::steady_clock::now();
        auto list = std::make_unique<BenchList>(false);
        PaintCounter paints(list->ReportView()->viewport());
        LocalListing listing = ListFolder(folder.path);
        const auto listed = std::chrono::steady_clock::now();
        std::vector<FileRow> made = RowsOf(listing);
        listing = {};
        const auto made_at = std::chrono::steady_clock::now();
        list->Files()->SetRows(folder.path, std::move(made));
        if (!UntilPainted(paints)) {
            state.SkipWithError("the list did not paint");
            return;
        }
        const auto end = std::chrono::steady_clock::now();
        listMs += Ms(listed - start);
        rowsMs += Ms(made_at - listed);
        total += Ms(end - start);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The heap the shown list holds, less the names' own heap bytes.
        state.PauseTiming();
        std::size_t nameHeap = 0;
        for (const FileRow& r : list->Files()->Rows()) nameHeap += HeapOf(r.name) + HeapOf(r.remoteName);
        rows = list->Files()->Rows().size();
        bytesPerRow = (HeapInUse() - heapBefore - static_cast<long>(nameHeap)) / static_cast<long>(std::max<std::size_t>(rows, 1));
        list.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (rows != static_cast<std::size_t>(kLocalFiles)) state.SkipWithError("wrong row count");
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["list_ms"] = listMs / n;
    state.counters["make_rows_ms"] = rowsMs / n;
    state.counters["heap_per_row_B"] = static_cast<double>(bytesPerRow);
    state.counters["sizeof_FileRow"] = sizeof(FileRow);
    state.counters["create_folder_s"] = folder.createSeconds;
}
BENCHMARK(BM_LocalListShown100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A click on a column heading (0 File, 1 Size, 2 File Type, 3 Modified): the
// direction alternates, the first click of a column sorts ascending.
void BM_LocalSort100k(benchmark::State& state) {
    if (!LocalFolder::Get().error.empty()) {
        state.SkipWithError(LocalFolder::Get().error.c_str());
        return;
    }
    BenchList& list = ShownLocalList();
    PaintCounter paints(list.ReportView()->viewport());
    const int column = static_cast<int>(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        list.ClickColumn(column);
        list.ReportView()->viewport()->update();  // an order already right changes nothing: paint anyway
        if (!UntilPainted(paints)) {
            state.SkipWithError("the list did not paint");
            return;
        }
        const double ms = Ms(std::chrono::steady_clock::now() - start);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_LocalSort100k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

void BM_LocalScroll100k(benchmark::State& state) {
    if (!LocalFolder::Get().error.empty()) {
        state.SkipWithError(LocalFolder::Get().error.c_str());
        return;
    }
    BenchList& list = ShownLocalList();
    PaintCounter paints(list.ReportView()->viewport());
    QScrollBar* bar = list.ReportView()->verticalScrollBar();
    double worst = 0;
    long steps = 0;
    for (auto _ : state) {
        bar->setValue(0);
        QApplication::processEvents();
        const int page = std::max(1, bar->pageStep());
        for (int at = page; at <= bar->maximum(); at += page) {
            const auto start = std::chrono::steady_clock::now();
            bar->setValue(at);
            if (!UntilPainted(paints)) {
                state.SkipWithError("the list did not paint");
                return;
            }
            worst = std::max(worst, Ms(std::chrono::steady_clock::now() - start));
            ++steps;
        }
    }
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["longest_step_ms"] = worst;
}
BENCHMARK(BM_LocalScroll100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- comparison ------------------------------------------------------------------------

void BM_Compare100k(benchmark::State& state) {
    std::vector<FileRow> left, right;
    left.reserve(kLocalFiles);
    right.reserve(kLocalFiles);
    char name[64];
    for (int i = 0; i < kLocalFiles; ++i) {
        std::snprintf(name, sizeof name, "file_%06d%s", i, kSuffixes[i % 10]);
        FileRow row;
        row.name = name;
        row.size = i * 37;
        row.modified = 1600000000 + i;
        left.push_back(row);
        if (i % 13 == 0) continue;  // only on the left
        if (i % 7 == 0) row.size += 1;
        right.push_back(row);
    }
    for (int i = 0; static_cast<int>(right.size()) < kLocalFiles; ++i) {
        std::snprintf(name, sizeof name, "extra_%06d.txt", i);
        FileRow row;
        row.name = name;
        right.push_back(row);
    }
    BenchList leftList(false), rightList(true);
    leftList.Files()->SetRows("/left", std::move(left));
    rightList.Files()->SetRows("/right", std::move(right));
    PaintCounter leftPaints(leftList.ReportView()->viewport());
    PaintCounter rightPaints(rightList.ReportView()->viewport());
    QApplication::processEvents();
    std::size_t selectedLeft = 0, selectedRight = 0;
    double compareMs = 0;
    for (auto _ : state) {
        leftList.UnselectAllRows();
        rightList.UnselectAllRows();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        std::vector<CompareRow> a, b;
        a.reserve(leftList.Files()->Rows().size());
        b.reserve(rightList.Files()->Rows().size());
        for (const FileRow& r : leftList.Files()->Rows()) a.push_back({r.name, r.size});
        for (const FileRow& r : rightList.Files()->Rows()) b.push_back({r.name, r.size});
        const CompareResult result = CompareFileLists(a, b);
        const auto compared = std::chrono::steady_clock::now();
        leftList.SelectRowsByFlags(result.selectLeft);
        rightList.SelectRowsByFlags(result.selectRight);
        if (!UntilPainted({&leftPaints, &rightPaints})) {
            state.SkipWithError("the lists did not paint");
            return;
        }
        const auto end = std::chrono::steady_clock::now();
        compareMs += Ms(compared - start);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        selectedLeft = leftList.SelectedRows().size();
        selectedRight = rightList.SelectedRows().size();
    }
    // Left: every 13th (missing on the right) and every 7th (size differs), counted once.
    std::size_t expectLeft = 0;
    for (int i = 0; i < kLocalFiles; ++i) expectLeft += (i % 13 == 0 || i % 7 == 0) ? 1 : 0;
    if (selectedLeft != expectLeft) state.SkipWithError("the left selection is wrong");
    state.counters["compare_ms"] = compareMs / static_cast<double>(state.iterations());
    state.counters["selected_left"] = static_cast<double>(selectedLeft);
    state.counters["selected_right"] = static_cast<double>(selectedRight);
}
BENCHMARK(BM_Compare100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    zyfar::test::TempDir home("zyfar-browse-bench-home");
    zyfar::bench::UsePrivateSettings(home);
    zyfar::WriteProfileString("LOG", "ToScreen", "NO");
    (void)zyfar::TheTransferLog().ReloadSettings();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

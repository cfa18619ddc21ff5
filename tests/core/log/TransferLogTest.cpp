// The transfer log: entries, the file and screen switches, filters, the LOG
// settings, bad and failing files, loading, threads and subscribers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "log/LogFormats.h"
#include "log/TransferLog.h"
#include "LogTestSupport.h"
#include "platform/MessageTable.h"
#include "settings/Keys.h"

namespace zyfar {
namespace {

using logtest::ReadText;
using logtest::SplitLines;
using logtest::WriteText;

class Recorder final : public LogSubscriber {
public:
    void OnLogEntry(const LogEntry& entry, bool shown) override {
        std::lock_guard guard(mutex);
        entries.push_back(entry);
        shownFlags.push_back(shown);
    }
    void OnLogRefill() override {
        std::lock_guard guard(mutex);
        ++refills;
    }
    void OnLogFileProblem(const std::string& text) override {
        std::lock_guard guard(mutex);
        problems.push_back(text);
    }
    std::mutex mutex;
    std::vector<LogEntry> entries;
    std::vector<bool> shownFlags;
    std::vector<std::string> problems;
    int refills = 0;
};

class TransferLogTest : public logtest::LogTest {
protected:
    LogSettings FileSettings(const std::string& name = "t.log") {
        LogSettings s;
        s.filePath = root + "/logs/" + name;
        return s;
    }
    static std::vector<std::string> FileLines(const std::string& path) { return SplitLines(ReadText(path)); }
    static std::shared_ptr<Recorder> Listen(TransferLog& log) {
        auto recorder = std::make_shared<Recorder>();
        (void)log.Subscribe(recorder);
        return recorder;
    }
    static LogWriteOutcome Add(TransferLog& log, const std::string& source, const std::string& file = "",
                               int code = logcode::FtpConnectionOk) {
        return log.WriteLogEntry(code, source, "", file, "");
    }

    FixedClock clock{LocalDateTime{2024, 3, 7, 14, 5, 9}};
};

TEST_F(TransferLogTest, EntriesAreNumberedStampedAndClassified) {
    TransferLog log(clock);
    LogSettings s;
    s.filePath.clear();
    s.timeFormat = 3;
    s.dateFormat = 4;
    log.ApplySettings(s);
    EXPECT_EQ(log.WriteLogEntry(logcode::FtpConnectionOk, "Local Machine", "host", "-", "-"), LogWriteOutcome::Written);
    clock.Set(LocalDateTime{2024, 12, 31, 0, 1, 2});
    log.WriteLogEntry(logcode::FtpTransferFailed, "Local Machine", "host", "/a", "550 nope");
    log.WriteLogEntry(logcode::SessionClosed, "host", "", "", "");
    for (int bad : {32860, 32878}) EXPECT_EQ(log.WriteLogEntry(bad, "a", "b", "c", "d"), LogWriteOutcome::Rejected);
    LogEntryRequest request;  // a caller's own time and date are kept
    request.code = logcode::MakeDirectoryOk;
    request.time = "01:02";
    request.date = "Feb-03";
    log.WriteLogEntry(request);

    const auto e = log.Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(std::vector<int>({e[0].number, e[0].offset, e[1].number, e[1].offset}), std::vector<int>({1, 0, 2, 3}));
    EXPECT_EQ(e[0].time + " " + e[0].date, "02:05:09pm 07-Mar-2024");
    EXPECT_EQ(e[1].time + " " + e[1].date, "00:01:02am 31-Dec-2024");
    EXPECT_TRUE(e[0].Successful());
    EXPECT_FALSE(e[1].Successful());
    EXPECT_EQ(e[1].detail, "550 nope");
    // The session-closed code is kept as "Internet Connection Closed".
    EXPECT_EQ(e[2].code, logcode::InternetConnectionClosed);
    EXPECT_EQ(e[2].offset, 16);
    EXPECT_EQ(e[3].time + " " + e[3].date, "01:02 Feb-03");
}

TEST_F(TransferLogTest, LineBreaksTabsAndPasswordsNeverReachTheFile) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpTransferFailed, "Local\tMachine", "ho\nst", "/a\r\nb", "550 first\r\n550 second\tend");
    log.WriteLogEntry(logcode::FtpConnectionFailed, "ftp://joe:Sesame99@host/", "host", "-",
                      "sent: USER joe\nPASS Sesame99\n530 Login incorrect");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].source + "|" + entries[0].destination + "|" + entries[0].file + "|" + entries[0].detail,
              "Local Machine|ho st|/a  b|550 first  550 second end");
    EXPECT_EQ((entries[1].source + entries[1].detail).find("Sesame99"), std::string::npos);
    const auto lines = FileLines(s.filePath);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FTP_SERVER_FILE");
    EXPECT_EQ(lines[1], "32864\t14:05\t07/03/2024\tLocal Machine\tho st\t/a  b\t550 first  550 second end");
    EXPECT_EQ(lines[2].find("Sesame99"), std::string::npos);
    EXPECT_NE(lines[2].find("530 Login incorrect"), std::string::npos);
}

TEST_F(TransferLogTest, SwitchesAndFiltersHideButKeepEntries) {
    TransferLog log(clock);
    auto recorder = Listen(log);
    LogSettings s = FileSettings();
    s.toFile = false;
    s.toScreen = false;
    log.ApplySettings(s);
    EXPECT_EQ(log.Settings().filePath, "");
    Add(log, "hidden");
    EXPECT_FALSE(std::filesystem::exists(FileSettings().filePath));
    s.toScreen = true;
    s.filter = LogFilter::Success;
    log.ApplySettings(s);
    EXPECT_EQ(recorder->refills, 1);  // All -> Success
    Add(log, "a", "ok", logcode::FtpTransferComplete);
    Add(log, "a", "bad", logcode::FtpTransferFailed);
    Add(log, "a", "closed", logcode::InternetConnectionClosed);
    EXPECT_EQ(recorder->shownFlags, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(log.VisibleEntries().size(), 2u);  // "hidden" was a success too
    EXPECT_EQ(log.Size(), 4u);

    EXPECT_TRUE(log.SetFilter(LogFilter::Unsuccess));
    EXPECT_EQ(Read(keys::View), "UNSUCCESS");
    const auto shown = log.VisibleEntries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].file + shown[1].file, "badclosed");
    EXPECT_TRUE(log.SetFilter(LogFilter::All));
    EXPECT_EQ(Read(keys::View), "ALL");
    EXPECT_EQ(log.VisibleEntries().size(), 4u);
    EXPECT_FALSE(log.SetFilter(LogFilter::All));  // no change: no refill
    EXPECT_EQ(recorder->refills, 3);
}

TEST_F(TransferLogTest, SettingsComeFromTheLogSection) {
    const LogSettings fresh = ReadLogSettings();
    EXPECT_TRUE(fresh.toScreen && fresh.toFile && !fresh.appendLog);
    EXPECT_EQ(fresh.filter, LogFilter::All);
    EXPECT_EQ(fresh.timeFormat + fresh.dateFormat, 0);
    EXPECT_EQ(fresh.filePath, root + "/state/Quorvane/log1.log");
    {
        TransferLog log(clock);  // the folder does not exist yet; the first entry creates it
        log.ReloadSettings();
        EXPECT_FALSE(std::filesystem::exists(root + "/state"));
        Add(log, "Local Machine");
        EXPECT_EQ(FileLines(fresh.filePath).size(), 2u);
    }
    Write(keys::DefaultDir, root + "/mylogs/");
    Write(keys::FileNameView, "day.log");
    WriteInt(keys::TimeFormat, 1);
    WriteInt(keys::DateFormat, 7);
    Write(keys::ToScreenView, "NO");
    Write(keys::AppendLog, "YES");
    Write(keys::View, "whatever");
    TransferLog log(clock);
    log.ReloadSettings();
    const LogSettings s = log.Settings();
    EXPECT_EQ(s.filePath, root + "/mylogs/day.log");
    EXPECT_FALSE(s.toScreen);
    EXPECT_TRUE(s.appendLog);
    EXPECT_EQ(s.filter, LogFilter::Unsuccess);
    Add(log, "a");
    EXPECT_EQ(log.Entries()[0].time + " " + log.Entries()[0].date, "14:05:09 Mar-07");
    EXPECT_TRUE(std::filesystem::exists(root + "/mylogs/day.log"));
    Write(keys::ToFileView, "NO");
    log.ReloadSettings();
    EXPECT_EQ(log.Settings().filePath, "");
}

TEST_F(TransferLogTest, RunsStartAFreshFileUnlessAppendingWhichLoadsItOnce) {
    const std::string path = ReadLogSettings().filePath;
    for (const char* run : {"run0", "run1"}) {  // without append
        TransferLog log(clock);
        log.ReloadSettings();
        EXPECT_EQ(log.Size(), 0u);  // nothing loaded
        if (std::string(run) == "run1") {
            EXPECT_EQ(FileLines(path).size(), 3u);  // nothing emptied before the first entry
        }
        Add(log, run, "a");
        Add(log, run, "b", logcode::FtpTransferFailed);
    }
    ASSERT_EQ(FileLines(path).size(), 3u);
    EXPECT_NE(FileLines(path)[1].find("run1"), std::string::npos);
    EXPECT_NE(FileLines(path)[2].find("run1"), std::string::npos);

    Write(keys::AppendLog, "YES");
    TransferLog run2(clock);
    auto recorder = Listen(run2);
    const auto loaded = run2.ReloadSettings();
    ASSERT_TRUE(loaded.has_value() && loaded->Ok());
    EXPECT_EQ(loaded->loaded, 2u);
    EXPECT_EQ(recorder->refills, 1);
    EXPECT_TRUE(recorder->entries.empty());  // one refill instead of a row per loaded entry
    Add(run2, "run2", "c");
    run2.ReloadSettings();  // the same path again loads nothing
    const auto entries = run2.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file + entries[1].file + entries[2].file, "abc");
    EXPECT_EQ(entries[2].number, 3);
    EXPECT_EQ(FileLines(path).size(), 4u);

    const std::string second = root + "/logs/second.log";
    WriteText(second, "FTP_SERVER_FILE\n32863\tt\td\ts\tde\told\t-\n");
    LogSettings s = FileSettings("second.log");
    s.appendLog = false;
    run2.ApplySettings(s);
    Add(run2, "new");
    const auto lines = FileLines(second);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("old"), std::string::npos);
}

TEST_F(TransferLogTest, BadFormatFileTurnsFileLoggingOffOnceAndWriteErrorsAreReportedOnce) {
    const std::string path = ReadLogSettings().filePath;
    WriteText(path, "not a log\n");
    TransferLog log(clock);
    auto recorder = Listen(log);
    log.ReloadSettings();
    Add(log, "a");
    Add(log, "b");
    EXPECT_EQ(ReadText(path), "not a log\n");
    EXPECT_EQ(Read(keys::ToFileView), "NO");
    EXPECT_FALSE(log.Settings().toFile);
    EXPECT_EQ(log.Size(), 2u);  // the entries stay in memory
    EXPECT_EQ(host.Messages(), std::vector<std::string>{std::string(MessageText(280))});
    EXPECT_EQ(recorder->problems.size(), 1u);
    EXPECT_EQ(recorder->entries.size(), 2u);
    // Switching file logging on again with a good name resumes it.
    Write(keys::ToFileView, "YES");
    Write(keys::FileNameView, "good.log");
    log.ReloadSettings();
    Add(log, "c");
    EXPECT_EQ(FileLines(root + "/state/Quorvane/good.log").size(), 2u);

    // A folder where the file should be: one message, logging stays on.
    const LogSettings s = FileSettings();
    std::filesystem::create_directories(s.filePath);
    log.ApplySettings(s);
    for (int i = 0; i < 3; ++i) Add(log, "d");
    EXPECT_EQ(log.Size(), 6u);
    const auto messages = host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find(s.filePath), std::string::npos);
    EXPECT_TRUE(log.Settings().toFile);
}

TEST_F(TransferLogTest, LoadingAddsEntriesUnlessTheFileIsBadAndClearRestartsNumbering) {
    const LogSettings s = FileSettings();
    {
        TransferLog log(clock);
        log.ApplySettings(s);
        log.WriteLogEntry(logcode::FtpTransferComplete, "Local Machine", "host", "/pub/a.txt", "-");
        log.WriteLogEntry(logcode::RenamingOk, "x", "", "", "detail with blanks");
        log.Clear();  // the file keeps its lines
        EXPECT_EQ(log.Size(), 0u);
        Add(log, "c");
        EXPECT_EQ(log.Entries().at(0).number, 1);
    }
    TransferLog other(clock);
    other.ApplySettings(LogSettings{});
    Add(other, "kept");
    const std::string bad = root + "/bad.log";
    WriteText(bad, "hello\n32863\tt\td\ts\tde\tf\t-\n");
    EXPECT_EQ(other.LoadFile(bad).status, LogLoadResult::Status::NotALogFile);
    LogLoadLimits limits;
    limits.maxEntries = 1;
    EXPECT_EQ(other.LoadFile(s.filePath, limits).status, LogLoadResult::Status::TooLarge);
    EXPECT_EQ(other.Size(), 1u);
    EXPECT_EQ(ReadText(bad), "hello\n32863\tt\td\ts\tde\tf\t-\n");

    const LogLoadResult result = other.LoadFile(s.filePath);
    ASSERT_TRUE(result.Ok()) << result.message;
    const auto e = other.Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1].code, logcode::FtpTransferComplete);
    EXPECT_EQ(e[1].file + " " + e[1].time + " " + e[1].date, "/pub/a.txt 14:05 07/03/2024");
    EXPECT_EQ(e[2].destination, "");
    EXPECT_EQ(e[2].detail, "detail with blanks");
    EXPECT_EQ(e[3].number, 4);
    EXPECT_EQ(FileLines(s.filePath).size(), 4u);  // loading never writes the entries back
}

TEST_F(TransferLogTest, EightWritersLoseNothingAndNeverInterleave) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    auto recorder = Listen(log);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string id = test::Cat("t", t) + test::Cat("-", i);
                const std::string detail(static_cast<std::size_t>(50 + (i % 40)), 'x');
                // Written, or Queued for the lock holder when the lock stayed busy (a slow
                // machine); the count below shows that nothing was lost either way.
                EXPECT_NE(log.WriteLogEntry(logcode::FtpTransferComplete, "src" + id, "dst", id, detail),
                          LogWriteOutcome::Rejected);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Every line of the file is one whole entry, each written once, in list
    // order, and each thread's entries keep their order.
    const auto lines = FileLines(s.filePath);
    ASSERT_EQ(lines.size(), entries.size() + 1);
    std::set<std::string> seen;
    std::map<int, int> nextPerThread;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const auto fields = ParseLogLine(lines[n]);
        ASSERT_TRUE(fields.has_value()) << lines[n];
        ASSERT_EQ(fields->source, "src" + fields->file);
        ASSERT_EQ(fields->detail.find_first_not_of('x'), std::string::npos);
        ASSERT_TRUE(seen.insert(fields->file).second) << fields->file;
        const std::size_t dash = fields->file.find('-');
        ASSERT_EQ(std::stoi(fields->file.substr(dash + 1)), nextPerThread[std::stoi(fields->file.substr(1, dash - 1))]++);
        ASSERT_EQ(entries[n - 1].file, fields->file);
        ASSERT_EQ(entries[n - 1].number, static_cast<int>(n));
    }
    // Subscribers heard every entry, in list order.
    ASSERT_EQ(recorder->entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(recorder->entries[i].number, entries[i].number);
}

TEST_F(TransferLogTest, AWriterThatRunsOutOfTimeQueuesItsEntry) {
    TransferLog log(clock, std::chrono::milliseconds(5));
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    auto recorder = Listen(log);
    {
        TransferLog::ScopedLockForTesting hold(log);
        LogWriteOutcome outcome = LogWriteOutcome::Written;
        std::thread writer([&] { outcome = Add(log, "late", "f", logcode::FtpTransferFailed); });
        writer.join();
        EXPECT_EQ(outcome, LogWriteOutcome::Queued);
        EXPECT_EQ(log.QueuedWrites(), 1u);
        EXPECT_FALSE(std::filesystem::exists(s.filePath));  // nobody wrote while the lock was held
        std::lock_guard guard(recorder->mutex);
        EXPECT_TRUE(recorder->entries.empty());
    }
    // The holder wrote the queued entry when it let go.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].source, "late");
    EXPECT_EQ(FileLines(s.filePath).size(), 2u);
    EXPECT_EQ(recorder->entries.size(), 1u);
}

class Reentrant final : public LogSubscriber {
public:
    explicit Reentrant(TransferLog& log) : log_(log) {}
    void OnLogEntry(const LogEntry& entry, bool) override {
        // Succeeds only when the log's lock is not held during the call.
        if (entry.source == "outer") nested = log_.WriteLogEntry(logcode::FtpConnectionOk, "inner", "", "", "");
    }
    LogWriteOutcome nested = LogWriteOutcome::Rejected;

private:
    TransferLog& log_;
};

TEST_F(TransferLogTest, SubscribersAreCalledOutsideTheLockUntilTheyUnsubscribe) {
    TransferLog log(clock, std::chrono::milliseconds(5));
    log.ApplySettings(LogSettings{});
    auto reentrant = std::make_shared<Reentrant>(log);
    auto recorder = std::make_shared<Recorder>();
    (void)log.Subscribe(reentrant);
    const int id = log.Subscribe(recorder);
    Add(log, "outer");
    EXPECT_EQ(reentrant->nested, LogWriteOutcome::Written);
    ASSERT_EQ(log.Size(), 2u);
    EXPECT_EQ(log.Entries()[1].source, "inner");
    EXPECT_EQ(log.QueuedWrites(), 0u);
    log.Unsubscribe(id);
    Add(log, "after");
    EXPECT_EQ(recorder->entries.size(), 2u);
}

}  // namespace
}  // namespace zyfar

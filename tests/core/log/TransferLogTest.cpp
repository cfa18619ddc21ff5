#include <gtest/gtest.h>

#include <algorithm>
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

using logtest::ReadWholeFile;
using logtest::SplitLines;
using logtest::WriteWholeFile;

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
    std::vector<std::string> FileLines(const std::string& path) { return SplitLines(ReadWholeFile(path)); }

    FixedClock clock{LocalDateTime{2024, 3, 7, 14, 5, 9}};
};

// ---------------------------------------------------------------- entries

TEST_F(TransferLogTest, EntriesAreNumberedStampedAndClassified) {
    TransferLog log(clock);
    LogSettings s;
    s.filePath.clear();
    s.timeFormat = 3;
    s.dateFormat = 4;
    log.ApplySettings(s);
    EXPECT_EQ(log.WriteLogEntry(logcode::FtpConnectionOk, "Local Machine", "host", "-", "-"),
              LogWriteOutcome::Written);
    clock.Set(LocalDateTime{2024, 12, 31, 0, 1, 2});
    log.WriteLogEntry(logcode::FtpTransferFailed, "Local Machine", "host", "/a", "550 nope");
    log.WriteLogEntry(logcode::SessionClosed, "host", "", "", "");

    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].offset, 0);
    EXPECT_EQ(entries[0].time, "02:05:09pm");
    EXPECT_EQ(entries[0].date, "07-Mar-2024");
    EXPECT_TRUE(entries[0].Successful());
    EXPECT_EQ(entries[1].number, 2);
    EXPECT_EQ(entries[1].code, logcode::FtpTransferFailed);
    EXPECT_EQ(entries[1].offset, 3);
    EXPECT_FALSE(entries[1].Successful());
    EXPECT_EQ(entries[1].time, "00:01:02am");
    EXPECT_EQ(entries[1].date, "31-Dec-2024");
    EXPECT_EQ(entries[1].detail, "550 nope");
    // The session-closed code is kept as "Internet Connection Closed".
    EXPECT_EQ(entries[2].code, logcode::InternetConnectionClosed);
    EXPECT_EQ(entries[2].offset, 16);
    EXPECT_EQ(LogEventText(entries[2].code), "Internet Connection Closed");
}

TEST_F(TransferLogTest, UnknownCodesAreRejected) {
    TransferLog log(clock);
    log.ApplySettings(LogSettings{});
    EXPECT_EQ(log.WriteLogEntry(32860, "a", "b", "c", "d"), LogWriteOutcome::Rejected);
    EXPECT_EQ(log.WriteLogEntry(32878, "a", "b", "c", "d"), LogWriteOutcome::Rejected);
    EXPECT_EQ(log.Size(), 0u);
}

TEST_F(TransferLogTest, GivenTimeAndDateAreKept) {
    TransferLog log(clock);
    log.ApplySettings(LogSettings{});
    LogEntryRequest request;
    request.code = logcode::MakeDirectoryOk;
    request.time = "01:02";
    request.date = "Feb-03";
    log.WriteLogEntry(request);
    request.date.reset();
    log.WriteLogEntry(request);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].time, "01:02");
    EXPECT_EQ(entries[0].date, "Feb-03");
    EXPECT_EQ(entries[1].time, "01:02");
    EXPECT_EQ(entries[1].date, "07/03/2024");
}

TEST_F(TransferLogTest, LineBreaksAndTabsNeverBreakTheFile) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpTransferFailed, "Local\tMachine", "ho\nst", "/a\r\nb", "550 first\r\n550 second\tend");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, "Local Machine");
    EXPECT_EQ(entries[0].destination, "ho st");
    EXPECT_EQ(entries[0].file, "/a  b");
    EXPECT_EQ(entries[0].detail, "550 first  550 second end");
    const auto lines = FileLines(s.filePath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FTP_SERVER_FILE");
    EXPECT_EQ(lines[1], "32864\t14:05\t07/03/2024\tLocal Machine\tho st\t/a  b\t550 first  550 second end");
}

TEST_F(TransferLogTest, PasswordsNeverReachMemoryOrFile) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionFailed, "ftp://joe:Sesame99@host/", "host", "-",
                      "sent: USER joe\nPASS Sesame99\n530 Login incorrect");
    for (const LogEntry& e : log.Entries()) {
        EXPECT_EQ((e.source + e.detail).find("Sesame99"), std::string::npos);
    }
    EXPECT_EQ(ReadWholeFile(s.filePath).find("Sesame99"), std::string::npos);
    EXPECT_NE(ReadWholeFile(s.filePath).find("530 Login incorrect"), std::string::npos);
}

// ---------------------------------------------------------------- file and screen switches

TEST_F(TransferLogTest, FileRoundTripThroughASecondLog) {
    const LogSettings s = FileSettings();
    {
        TransferLog log(clock);
        log.ApplySettings(s);
        log.WriteLogEntry(logcode::FtpTransferComplete, "Local Machine", "host", "/pub/a.txt", "-");
        log.WriteLogEntry(logcode::ChangeDirectoryFailed, "/", "host", "/missing", "");
        log.WriteLogEntry(logcode::RenamingOk, "x", "", "", "detail with blanks");
    }
    TransferLog other(clock);
    other.ApplySettings(LogSettings{});
    const LogLoadResult result = other.LoadFile(s.filePath);
    ASSERT_TRUE(result.Ok()) << result.message;
    const auto entries = other.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, logcode::FtpTransferComplete);
    EXPECT_EQ(entries[0].file, "/pub/a.txt");
    EXPECT_EQ(entries[0].time, "14:05");
    EXPECT_EQ(entries[0].date, "07/03/2024");
    EXPECT_EQ(entries[1].detail, "");
    EXPECT_EQ(entries[1].file, "/missing");
    EXPECT_EQ(entries[2].destination, "");
    EXPECT_EQ(entries[2].detail, "detail with blanks");
    EXPECT_EQ(entries[2].number, 3);
    // Loading never writes the loaded entries back to a file.
    EXPECT_EQ(FileLines(s.filePath).size(), 4u);
}

TEST_F(TransferLogTest, ToFileOffWritesNoFile) {
    TransferLog log(clock);
    LogSettings s = FileSettings();
    s.toFile = false;
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    EXPECT_EQ(log.Size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(FileSettings().filePath));
    EXPECT_EQ(log.Settings().filePath, "");
}

TEST_F(TransferLogTest, ToScreenOffKeepsEntriesButShowsNone) {
    TransferLog log(clock);
    auto recorder = std::make_shared<Recorder>();
    (void)log.Subscribe(recorder);
    LogSettings s;
    s.toScreen = false;
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    ASSERT_EQ(recorder->entries.size(), 1u);
    EXPECT_FALSE(recorder->shownFlags[0]);
    EXPECT_EQ(log.Size(), 1u);
    s.toScreen = true;
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    ASSERT_EQ(recorder->entries.size(), 2u);
    EXPECT_TRUE(recorder->shownFlags[1]);
}

// ---------------------------------------------------------------- filters

TEST_F(TransferLogTest, FiltersHideButKeepEntries) {
    TransferLog log(clock);
    auto recorder = std::make_shared<Recorder>();
    (void)log.Subscribe(recorder);
    LogSettings s;
    s.filter = LogFilter::Success;
    log.ApplySettings(s);
    const int refillsAfterApply = recorder->refills;
    EXPECT_EQ(refillsAfterApply, 1);  // All -> Success

    log.WriteLogEntry(logcode::FtpTransferComplete, "a", "b", "ok", "");
    log.WriteLogEntry(logcode::FtpTransferFailed, "a", "b", "bad", "");
    log.WriteLogEntry(logcode::InternetConnectionClosed, "a", "b", "closed", "");
    ASSERT_EQ(recorder->shownFlags, (std::vector<bool>{true, false, false}));
    ASSERT_EQ(log.VisibleEntries().size(), 1u);
    EXPECT_EQ(log.Size(), 3u);

    EXPECT_TRUE(log.SetFilter(LogFilter::Unsuccess));
    EXPECT_EQ(Read(keys::View), "UNSUCCESS");
    auto shown = log.VisibleEntries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].file, "bad");
    EXPECT_EQ(shown[1].file, "closed");

    EXPECT_TRUE(log.SetFilter(LogFilter::All));
    EXPECT_EQ(Read(keys::View), "ALL");
    EXPECT_EQ(log.VisibleEntries().size(), 3u);
    EXPECT_EQ(recorder->refills, refillsAfterApply + 2);

    EXPECT_FALSE(log.SetFilter(LogFilter::All));
    EXPECT_EQ(recorder->refills, refillsAfterApply + 2);
    EXPECT_TRUE(log.SetFilter(LogFilter::Success));
    EXPECT_EQ(Read(keys::View), "SUCCESS");
    EXPECT_EQ(log.Filter(), LogFilter::Success);
}

// ---------------------------------------------------------------- settings reload

TEST_F(TransferLogTest, FreshStoreLogsToScreenAndToLog1InTheStateFolder) {
    const LogSettings s = ReadLogSettings();
    EXPECT_TRUE(s.toScreen);
    EXPECT_TRUE(s.toFile);
    EXPECT_FALSE(s.appendLog);
    EXPECT_EQ(s.filter, LogFilter::All);
    EXPECT_EQ(s.timeFormat, 0);
    EXPECT_EQ(s.dateFormat, 0);
    EXPECT_EQ(s.filePath, root + "/state/Quorvane/log1.log");

    // The folder does not exist yet; the first entry creates it.
    TransferLog log(clock);
    log.ReloadSettings();
    EXPECT_FALSE(std::filesystem::exists(root + "/state"));
    log.WriteLogEntry(logcode::FtpConnectionOk, "Local Machine", "host", "-", "-");
    EXPECT_EQ(FileLines(s.filePath).size(), 2u);
}

TEST_F(TransferLogTest, ReloadReadsTheLogSection) {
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
    EXPECT_EQ(s.timeFormat, 1);
    EXPECT_EQ(s.dateFormat, 7);
    EXPECT_FALSE(s.toScreen);
    EXPECT_TRUE(s.appendLog);
    EXPECT_EQ(s.filter, LogFilter::Unsuccess);
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    EXPECT_EQ(log.Entries()[0].time, "14:05:09");
    EXPECT_EQ(log.Entries()[0].date, "Mar-07");
    EXPECT_TRUE(std::filesystem::exists(root + "/mylogs/day.log"));

    Write(keys::ToFileView, "NO");
    log.ReloadSettings();
    EXPECT_EQ(log.Settings().filePath, "");
}

TEST_F(TransferLogTest, FreshStartPerSessionWithoutAppend) {
    Write(keys::AppendLog, "NO");
    const std::string path = ReadLogSettings().filePath;
    {
        TransferLog run1(clock);
        run1.ReloadSettings();
        run1.WriteLogEntry(logcode::FtpConnectionOk, "run1", "", "", "");
        run1.WriteLogEntry(logcode::FtpConnectionOk, "run1", "", "", "");
    }
    ASSERT_EQ(FileLines(path).size(), 3u);
    {
        TransferLog run2(clock);
        run2.ReloadSettings();
        EXPECT_EQ(run2.Size(), 0u);              // nothing loaded without append
        EXPECT_EQ(FileLines(path).size(), 3u);   // and nothing emptied before the first entry
        run2.WriteLogEntry(logcode::FtpConnectionOk, "run2", "", "", "");
        run2.WriteLogEntry(logcode::FtpConnectionOk, "run2", "", "", "");
    }
    const auto lines = FileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FTP_SERVER_FILE");
    EXPECT_NE(lines[1].find("run2"), std::string::npos);
    EXPECT_NE(lines[2].find("run2"), std::string::npos);
}

TEST_F(TransferLogTest, AppendKeepsTheFileAndLoadsItAtReload) {
    Write(keys::AppendLog, "YES");
    const std::string path = ReadLogSettings().filePath;
    {
        TransferLog run1(clock);
        run1.ReloadSettings();
        run1.WriteLogEntry(logcode::FtpConnectionOk, "run1", "", "a", "");
        run1.WriteLogEntry(logcode::FtpTransferFailed, "run1", "", "b", "");
    }
    TransferLog run2(clock);
    auto recorder = std::make_shared<Recorder>();
    (void)run2.Subscribe(recorder);
    const auto loaded = run2.ReloadSettings();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->Ok());
    EXPECT_EQ(loaded->loaded, 2u);
    EXPECT_EQ(recorder->refills, 1);
    EXPECT_TRUE(recorder->entries.empty());  // one refill instead of a row per loaded entry
    run2.WriteLogEntry(logcode::FtpConnectionOk, "run2", "", "c", "");
    const auto entries = run2.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file, "a");
    EXPECT_EQ(entries[1].file, "b");
    EXPECT_EQ(entries[2].file, "c");
    EXPECT_EQ(entries[2].number, 3);
    EXPECT_EQ(FileLines(path).size(), 4u);

    // A second reload with the same path loads nothing again.
    run2.ReloadSettings();
    EXPECT_EQ(run2.Size(), 3u);
}

TEST_F(TransferLogTest, AFileChosenMidRunIsAppendedToNotEmptied) {
    TransferLog log(clock);
    LogSettings s = FileSettings("first.log");
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "", "", "");
    const std::string second = root + "/logs/second.log";
    WriteWholeFile(second, "FTP_SERVER_FILE\n32863\tt\td\ts\tde\told\t-\n");
    s.filePath = second;
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionOk, "new", "", "", "");
    const auto lines = FileLines(second);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("old"), std::string::npos);
}

// ---------------------------------------------------------------- bad and failing files

TEST_F(TransferLogTest, BadFormatFileTurnsFileLoggingOffOnceAndStoresIt) {
    const std::string path = ReadLogSettings().filePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, "not a log\n");
    TransferLog log(clock);
    auto recorder = std::make_shared<Recorder>();
    (void)log.Subscribe(recorder);
    log.ReloadSettings();
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    log.WriteLogEntry(logcode::FtpTransferComplete, "a", "b", "c", "d");

    EXPECT_EQ(ReadWholeFile(path), "not a log\n");
    EXPECT_EQ(Read(keys::ToFileView), "NO");
    EXPECT_FALSE(log.Settings().toFile);
    EXPECT_EQ(log.Size(), 2u);  // the entries stay in memory
    const auto messages = host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], MessageText(280));
    ASSERT_EQ(recorder->problems.size(), 1u);
    EXPECT_EQ(recorder->entries.size(), 2u);

    // Switching file logging on again with a good name resumes it.
    Write(keys::ToFileView, "YES");
    Write(keys::FileNameView, "good.log");
    log.ReloadSettings();
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    EXPECT_EQ(FileLines(root + "/state/Quorvane/good.log").size(), 2u);
}

TEST_F(TransferLogTest, WriteErrorsAreReportedOnceAndEntriesKept) {
    const LogSettings s = FileSettings();
    std::filesystem::create_directories(s.filePath);  // a folder where the file should be
    TransferLog log(clock);
    log.ApplySettings(s);
    for (int i = 0; i < 3; ++i) log.WriteLogEntry(logcode::FtpConnectionOk, "a", "b", "c", "d");
    EXPECT_EQ(log.Size(), 3u);
    const auto messages = host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(s.filePath), std::string::npos);
    EXPECT_TRUE(log.Settings().toFile);  // a write error does not switch logging off
}

// ---------------------------------------------------------------- clear and load

TEST_F(TransferLogTest, ClearRestartsNumberingAndLeavesTheFile) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    log.WriteLogEntry(logcode::FtpConnectionOk, "a", "", "", "");
    log.WriteLogEntry(logcode::FtpConnectionOk, "b", "", "", "");
    log.Clear();
    EXPECT_EQ(log.Size(), 0u);
    log.WriteLogEntry(logcode::FtpConnectionOk, "c", "", "", "");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].number, 1);
    EXPECT_EQ(FileLines(s.filePath).size(), 4u);
}

TEST_F(TransferLogTest, LoadingABadFileChangesNothing) {
    TransferLog log(clock);
    log.ApplySettings(LogSettings{});
    log.WriteLogEntry(logcode::FtpConnectionOk, "kept", "", "", "");

    const std::string bad = root + "/bad.log";
    WriteWholeFile(bad, "hello\n32863\tt\td\ts\tde\tf\t-\n");
    EXPECT_EQ(log.LoadFile(bad).status, LogLoadResult::Status::NotALogFile);
    EXPECT_EQ(log.LoadFile(root + "/none.log").status, LogLoadResult::Status::Unreadable);

    const std::string big = root + "/big.log";
    WriteWholeFile(big, "FTP_SERVER_FILE\n32863\tt\td\ts\tde\tf1\t-\n32863\tt\td\ts\tde\tf2\t-\n");
    LogLoadLimits limits;
    limits.maxEntries = 1;
    EXPECT_EQ(log.LoadFile(big, limits).status, LogLoadResult::Status::TooLarge);

    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, "kept");
    EXPECT_EQ(ReadWholeFile(bad), "hello\n32863\tt\td\ts\tde\tf\t-\n");

    const auto loaded = log.LoadFile(big);
    ASSERT_TRUE(loaded.Ok());
    ASSERT_EQ(log.Size(), 3u);
    EXPECT_EQ(log.Entries()[2].number, 3);
    EXPECT_EQ(log.Entries()[2].file, "f2");
}

// ---------------------------------------------------------------- threads

TEST_F(TransferLogTest, EightWritersLoseNothingAndNeverInterleave) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    auto recorder = std::make_shared<Recorder>();
    (void)log.Subscribe(recorder);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string id = "t";
                id += std::to_string(t);
                id += '-';
                id += std::to_string(i);
                const std::string detail = std::string(static_cast<std::size_t>(50 + (i % 40)), 'x');
                const auto outcome = log.WriteLogEntry(logcode::FtpTransferComplete, "src" + id, "dst", id, detail);
                EXPECT_EQ(outcome, LogWriteOutcome::Written);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kPerThread));
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i].number, static_cast<int>(i) + 1);

    // Every line of the file is one whole entry, each written once, and each
    // thread's entries keep their order.
    const auto lines = FileLines(s.filePath);
    ASSERT_EQ(lines.size(), entries.size() + 1);
    EXPECT_EQ(lines[0], "FTP_SERVER_FILE");
    std::set<std::string> seen;
    std::map<int, int> nextPerThread;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const auto fields = ParseLogLine(lines[n]);
        ASSERT_TRUE(fields.has_value()) << lines[n];
        ASSERT_EQ(fields->source, "src" + fields->file);
        ASSERT_EQ(fields->detail.find_first_not_of('x'), std::string::npos);
        ASSERT_TRUE(seen.insert(fields->file).second) << fields->file;
        const std::size_t dash = fields->file.find('-');
        const int thread = std::stoi(fields->file.substr(1, dash - 1));
        const int index = std::stoi(fields->file.substr(dash + 1));
        ASSERT_EQ(index, nextPerThread[thread]++);
        ASSERT_EQ(entries[n - 1].file, fields->file);  // file order = list order
    }
    EXPECT_EQ(seen.size(), entries.size());
    // Subscribers heard every entry, in list order.
    ASSERT_EQ(recorder->entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(recorder->entries[i].number, entries[i].number);
}

TEST_F(TransferLogTest, AWriterThatRunsOutOfTimeQueuesItsEntry) {
    TransferLog log(clock, std::chrono::milliseconds(5));
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    auto recorder = std::make_shared<Recorder>();
    (void)log.Subscribe(recorder);
    LogWriteOutcome outcome = LogWriteOutcome::Written;
    {
        TransferLog::ScopedLockForTesting hold(log);
        std::thread writer([&] { outcome = log.WriteLogEntry(logcode::FtpTransferFailed, "late", "", "f", ""); });
        writer.join();
        EXPECT_EQ(outcome, LogWriteOutcome::Queued);
        EXPECT_EQ(log.QueuedWrites(), 1u);
        EXPECT_FALSE(std::filesystem::exists(s.filePath));  // nobody wrote while the lock was held
        std::lock_guard guard(recorder->mutex);
        EXPECT_TRUE(recorder->entries.empty());
    }
    // The holder wrote the queued entry when it let go.
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, "late");
    EXPECT_EQ(FileLines(s.filePath).size(), 2u);
    ASSERT_EQ(recorder->entries.size(), 1u);
}

// ---------------------------------------------------------------- subscribers

class Reentrant final : public LogSubscriber {
public:
    explicit Reentrant(TransferLog& log) : log_(log) {}
    void OnLogEntry(const LogEntry& entry, bool) override {
        if (entry.source != "outer") return;
        // Succeeds only when the log's lock is not held during the call.
        nested = log_.WriteLogEntry(logcode::FtpConnectionOk, "inner", "", "", "");
    }
    LogWriteOutcome nested = LogWriteOutcome::Rejected;

private:
    TransferLog& log_;
};

TEST_F(TransferLogTest, SubscribersAreCalledOutsideTheLock) {
    TransferLog log(clock, std::chrono::milliseconds(5));
    log.ApplySettings(LogSettings{});
    auto reentrant = std::make_shared<Reentrant>(log);
    (void)log.Subscribe(reentrant);
    log.WriteLogEntry(logcode::FtpConnectionOk, "outer", "", "", "");
    EXPECT_EQ(reentrant->nested, LogWriteOutcome::Written);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].source, "inner");
    EXPECT_EQ(log.QueuedWrites(), 0u);
}

TEST_F(TransferLogTest, UnsubscribedListenersHearNothing) {
    TransferLog log(clock);
    log.ApplySettings(LogSettings{});
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    const int idA = log.Subscribe(a);
    (void)log.Subscribe(b);
    log.WriteLogEntry(logcode::FtpConnectionOk, "1", "", "", "");
    log.Unsubscribe(idA);
    log.WriteLogEntry(logcode::FtpConnectionOk, "2", "", "", "");
    EXPECT_EQ(a->entries.size(), 1u);
    EXPECT_EQ(b->entries.size(), 2u);
}

TEST_F(TransferLogTest, TheProcessLogReadsTheStoreAndAcceptsGlobalWrites) {
    // The process-wide log is created once; whatever another test did to it
    // before, a global write adds exactly one entry.
    const std::size_t before = TheTransferLog().Size();
    EXPECT_EQ(WriteLogEntry(logcode::FtpConnectionOk, "global", "", "", ""), LogWriteOutcome::Written);
    const auto entries = TheTransferLog().Entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().source, "global");
}

}  // namespace
}  // namespace zyfar

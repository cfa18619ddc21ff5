// The transfer log: entries, switches, filters, LOG settings, bad files, loading, threads, subscribers; sounds.
#include <functional>
#include <atomic>
#include <map>

#include "log/EventSound.h"
#include "log/LogFormats.h"
#include "log/TransferLog.h"
#include "platform/MessageTable.h"
#include "platform/SoundPlayer.h"
#include "platform/UiHost.h"
#include "settings/Keys.h"
#include "settings/SettingsStore.h"
#include "support/Recorders.h"
#include "support/TestEnv.h"

namespace zyfar {
namespace {

using test::ReadText;
using test::WriteText;

struct Recorder final : LogSubscriber {
    void OnLogEntry(const LogEntry& entry, bool shown) override {
        if (onEntry) onEntry(entry);
        entries.push_back(entry);  // the log delivers one event at a time
        shownFlags.push_back(shown);
    }
    std::function<void(const LogEntry&)> onEntry;
    void OnLogRefill() override { ++refills; }
    void OnLogFileProblem(const std::string& text) override { problems.push_back(text); }
    std::vector<LogEntry> entries;
    std::vector<bool> shownFlags;
    std::vector<std::string> problems;
    int refills = 0;
};

class TransferLogTest : public test::IsolatedHomeTest {
protected:
    void SetUp() override {
        IsolatedHomeTest::SetUp();
        SetUiHost(&host);
    }
    void TearDown() override {
        SetUiHost(nullptr);
        IsolatedHomeTest::TearDown();
    }
    LogSettings FileSettings(LogSettings s = {}, const std::string& name = "t.log") {
        s.filePath = root + "/logs/" + name;
        return s;
    }
    static std::vector<std::string> FileLines(const std::string& path) { return test::SplitLines(ReadText(path)); }
    static std::shared_ptr<Recorder> Listen(TransferLog& log) {
        auto recorder = std::make_shared<Recorder>();
        (void)log.Subscribe(recorder);
        return recorder;
    }
    static LogWriteOutcome Add(TransferLog& log, const std::string& source, const std::string& file = "",
                               int code = logcode::FtpConnectionOk) {
        return log.WriteLogEntry(code, source, "", file, "");
    }
    const std::string root = Root();
    test::RecordingUiHost host;
    FixedClock clock{LocalDateTime{2024, 3, 7, 14, 5, 9}};
};

TEST_F(TransferLogTest, EntriesAreNumberedStampedCleanedAndClassified) {
    TransferLog log(clock);
    const LogSettings s = FileSettings({.timeFormat = 3, .dateFormat = 4, .filePath = {}});
    log.ApplySettings(s);
    EXPECT_EQ(log.WriteLogEntry(logcode::FtpConnectionOk, "Local Machine", "host", "-", "-"), LogWriteOutcome::Written);
    clock.Set(LocalDateTime{2024, 12, 31, 0, 1, 2});
    log.WriteLogEntry(logcode::FtpTransferFailed, "Local\tMachine", "ho\nst", "/a\r\nb", "550 first\r\n550 second\tend");
    log.WriteLogEntry(logcode::SessionClosed, "ftp://joe:Sesame99@host/", "", "", "sent: USER joe\nPASS Sesame99\n530 no");
    for (int bad : {32860, 32878}) EXPECT_EQ(log.WriteLogEntry(bad, "a", "b", "c", "d"), LogWriteOutcome::Rejected);
    log.WriteLogEntry({.code = logcode::MakeDirectoryOk, .source = {}, .destination = {}, .file = {}, .detail = {},
                       .time = "01:02", .date = "Feb-03"});  // the caller's own time and date are kept
    const auto e = log.Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(std::vector<int>({e[0].number, e[0].offset, e[1].number, e[1].offset}), std::vector<int>({1, 0, 2, 3}));
    EXPECT_TRUE(e[0].time + " " + e[0].date == "02:05:09pm 07-Mar-2024" && e[0].Successful() && !e[1].Successful());
    EXPECT_EQ(e[1].source + "|" + e[1].destination + "|" + e[1].file + "|" + e[1].detail,
              "Local Machine|ho st|/a  b|550 first  550 second end");
    EXPECT_EQ(std::vector<int>({e[2].code, e[2].offset}), std::vector<int>({logcode::InternetConnectionClosed, 16}));
    EXPECT_EQ(e[3].time + " " + e[3].date, "01:02 Feb-03");
    const auto lines = FileLines(s.filePath);
    ASSERT_TRUE(lines.size() == 5u && lines[0] == "FTP_SERVER_FILE");
    EXPECT_EQ(lines[2], "32864\t00:01:02am\t31-Dec-2024\tLocal Machine\tho st\t/a  b\t550 first  550 second end");
    EXPECT_TRUE((e[2].source + e[2].detail + lines[3]).find("Sesame99") == std::string::npos &&
                lines[3].find("530 no") != std::string::npos);
}

TEST_F(TransferLogTest, SwitchesAndFiltersHideButKeepEntries) {
    TransferLog log(clock);
    auto recorder = Listen(log);
    LogSettings s = FileSettings({.toScreen = false, .toFile = false, .filePath = {}});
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
    EXPECT_TRUE(log.VisibleEntries().size() == 2u && log.Size() == 4u);  // "hidden" was a success too
    EXPECT_TRUE(log.SetFilter(LogFilter::Unsuccess) && Read(keys::View) == "UNSUCCESS");
    const auto shown = log.VisibleEntries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].file + shown[1].file, "badclosed");
    EXPECT_TRUE(log.SetFilter(LogFilter::All) && Read(keys::View) == "ALL");
    EXPECT_FALSE(log.SetFilter(LogFilter::All));  // no change: no refill
    EXPECT_EQ(recorder->refills, 3);
}

TEST_F(TransferLogTest, SettingsComeFromTheLogSection) {
    const LogSettings fresh = ReadLogSettings();
    EXPECT_TRUE(fresh.toScreen && fresh.toFile && !fresh.appendLog && fresh.filter == LogFilter::All &&
                fresh.timeFormat + fresh.dateFormat == 0 && fresh.filePath == root + "/state/Quorvane/log1.log");
    {
        TransferLog log(clock);  // the folder does not exist yet; the first entry creates it
        log.ReloadSettings();
        EXPECT_FALSE(std::filesystem::exists(root + "/state"));
        Add(log, "Local Machine");
        EXPECT_EQ(FileLines(fresh.filePath).size(), 2u);
    }
    WriteText(CurrentSettingsFile(), "[CONFIG]\nDefaultDir=" + root + "/mylogs/\n[LOG]\nFileName=day.log\nTimeFormat=1\n"
              "DateFormat=7\nToScreen=NO\nAppendLog=YES\nView=whatever\n");
    TransferLog log(clock);
    log.ReloadSettings();
    EXPECT_TRUE(!log.Settings().toScreen && log.Settings().appendLog && log.Settings().filter == LogFilter::Unsuccess);
    Add(log, "a");
    EXPECT_EQ(log.Entries()[0].time + " " + log.Entries()[0].date, "14:05:09 Mar-07");
    EXPECT_TRUE(std::filesystem::exists(root + "/mylogs/day.log"));
    Write(keys::ToFileView, "NO");
    log.ReloadSettings();
    EXPECT_EQ(log.Settings().filePath, "");
}

TEST_F(TransferLogTest, RunsStartAFreshFileUnlessAppendingWhichLoadsItOnce) {
    const std::string path = ReadLogSettings().filePath;
    for (const std::string run : {"run0", "run1"}) {  // without append
        TransferLog log(clock);
        log.ReloadSettings();
        EXPECT_EQ(log.Size(), 0u);  // nothing loaded
        if (run == "run1") { EXPECT_EQ(FileLines(path).size(), 3u); }  // nothing emptied before the first entry
        Add(log, run, "a");
        Add(log, run, "b", logcode::FtpTransferFailed);
    }
    ASSERT_TRUE(FileLines(path).size() == 3u && FileLines(path)[1].find("run1") != std::string::npos);
    Write(keys::AppendLog, "YES");
    TransferLog run2(clock);
    auto recorder = Listen(run2);
    const auto loaded = run2.ReloadSettings();
    ASSERT_TRUE(loaded.has_value() && loaded->Ok());  // one refill instead of a row per loaded entry
    EXPECT_TRUE(loaded->loaded == 2u && recorder->refills == 1 && recorder->entries.empty());
    Add(run2, "run2", "c");
    run2.ReloadSettings();  // the same path again loads nothing
    const auto entries = run2.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file + entries[1].file + entries[2].file + test::Cat("", entries[2].number), "abc3");
    EXPECT_EQ(FileLines(path).size(), 4u);
    const std::string second = root + "/logs/second.log";  // another file named during a run: written after its lines
    WriteText(second, "FTP_SERVER_FILE\n32863\tt\td\ts\tde\told\t-\n");
    run2.ApplySettings(FileSettings({}, "second.log"));
    Add(run2, "new");
    EXPECT_TRUE(FileLines(second).size() == 3u && FileLines(second)[1].find("old") != std::string::npos);
}

TEST_F(TransferLogTest, BadFormatFileTurnsFileLoggingOffOnceAndWriteErrorsAreReportedOnce) {
    const std::string path = ReadLogSettings().filePath;
    WriteText(path, "not a log\n");
    TransferLog log(clock);
    auto recorder = Listen(log);
    log.ReloadSettings();
    Add(log, "a");
    Add(log, "b");
    EXPECT_TRUE(ReadText(path) == "not a log\n" && Read(keys::ToFileView) == "NO" && !log.Settings().toFile);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{std::string(MessageText(280))});
    EXPECT_EQ(std::pair(recorder->problems.size(), recorder->entries.size()), std::pair(1ul, 2ul));  // entries stay
    Write(keys::ToFileView, "YES");  // on again with a good name: resumes
    Write(keys::FileNameView, "good.log");
    log.ReloadSettings();
    Add(log, "c");
    EXPECT_EQ(FileLines(root + "/state/Quorvane/good.log").size(), 2u);
    // A folder where the file should be: one message, logging stays on.
    const LogSettings s = FileSettings();
    std::filesystem::create_directories(s.filePath);
    log.ApplySettings(s);
    for (int i = 0; i < 3; ++i) Add(log, "d");
    ASSERT_EQ(host.Texts().size(), 2u);
    EXPECT_NE(host.Texts()[1].find(s.filePath), std::string::npos);
    EXPECT_TRUE(log.Settings().toFile && log.Size() == 6u);
}

TEST_F(TransferLogTest, LoadingAddsEntriesUnlessTheFileIsBadAndClearRestartsNumbering) {
    const LogSettings s = FileSettings();
    {
        TransferLog log(clock);
        log.ApplySettings(s);
        log.WriteLogEntry(logcode::FtpTransferComplete, "Local Machine", "host", "/pub/a.txt", "-");
        log.WriteLogEntry(logcode::RenamingOk, "x", "", "", "detail with blanks");
        log.Clear();  // the file keeps its lines
        Add(log, "c");
        EXPECT_TRUE(log.Size() == 1u && log.Entries()[0].number == 1);
    }
    TransferLog other(clock);
    other.ApplySettings(LogSettings{});
    Add(other, "kept");
    EXPECT_EQ(other.LoadFile(s.filePath, LogLoadLimits{.maxEntries = 1}).status, LogLoadResult::Status::TooLarge);
    EXPECT_EQ(other.Size(), 1u);
    const LogLoadResult result = other.LoadFile(s.filePath);
    ASSERT_TRUE(result.Ok()) << result.message;
    const auto e = other.Entries();
    ASSERT_TRUE(e.size() == 4u && e[1].code == logcode::FtpTransferComplete && e[3].number == 4);
    EXPECT_EQ(e[1].file + " " + e[1].time + " " + e[1].date + "|" + e[2].destination + "|" + e[2].detail,
              "/pub/a.txt 14:05 07/03/2024||detail with blanks");
    EXPECT_EQ(FileLines(s.filePath).size(), 4u);  // loading never writes the entries back
}

TEST_F(TransferLogTest, ConcurrentWritersLoseNothingAndNeverInterleave) {
    TransferLog log(clock);
    log.ApplySettings(FileSettings());
    auto recorder = Listen(log);
    std::atomic<int> inside{0}, overlaps{0};  // a slow subscriber, never called twice at once
    recorder->onEntry = [&](const LogEntry&) { overlaps += inside++ > 0 ? 1 : 0; std::this_thread::yield(); --inside; };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&log, t] {
        for (int i = 0; i < 250; ++i)
            log.WriteLogEntry(logcode::FtpTransferComplete, test::Cat("t", t), "dst", test::Cat("", i), std::string(50u + i % 40u, 'x'));
    });
    for (auto& thread : threads) thread.join();
    // Each line one whole entry, in list order; each thread's entries in order; subscribers heard the list order.
    const auto entries = log.Entries();
    const auto lines = FileLines(FileSettings().filePath);
    ASSERT_TRUE(entries.size() == 2000u && lines.size() == 2001u && recorder->entries.size() == 2000u && overlaps == 0);
    std::map<std::string, int> next;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const auto fields = ParseLogLine(lines[n]);
        ASSERT_TRUE(fields && fields->detail.find_first_not_of('x') == std::string::npos) << lines[n];
        ASSERT_EQ(std::stoi(fields->file), next[fields->source]++) << lines[n];
        ASSERT_TRUE(entries[n - 1].file == fields->file && entries[n - 1].source == fields->source);
        ASSERT_EQ(recorder->entries[n - 1].number, static_cast<int>(n));
    }
}

// A writer that runs out of time queues its entry for the lock's holder; subscribers run outside the lock.
TEST_F(TransferLogTest, LateWritersQueueAndSubscribersRunOutsideTheLock) {
    TransferLog log(clock, std::chrono::milliseconds(5));
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    const auto recorder = std::make_shared<Recorder>();
    const int id = log.Subscribe(recorder);
    {
        TransferLog::ScopedLockForTesting hold(log);
        LogWriteOutcome outcome = LogWriteOutcome::Written;
        std::thread writer([&] { outcome = Add(log, "late", "f", logcode::FtpTransferFailed); });
        writer.join();
        EXPECT_TRUE(outcome == LogWriteOutcome::Queued && log.QueuedWrites() == 1u);
        EXPECT_FALSE(std::filesystem::exists(s.filePath) || !recorder->entries.empty());  // nobody wrote meanwhile
    }
    ASSERT_TRUE(log.Size() == 1u && log.Entries()[0].source == "late");  // the holder wrote it when it let go
    EXPECT_TRUE(FileLines(s.filePath).size() == 2u && recorder->entries.size() == 1u);
    // A subscriber that writes again succeeds only when the lock is not held during the call.
    LogWriteOutcome nested = LogWriteOutcome::Rejected;
    Listen(log)->onEntry = [&](const LogEntry& e) { if (e.source == "outer") nested = Add(log, "inner"); };
    Add(log, "outer");
    ASSERT_TRUE(nested == LogWriteOutcome::Written && log.Size() == 3u);
    EXPECT_TRUE(log.Entries()[2].source == "inner" && log.QueuedWrites() == 1u);  // the nested write was not queued
    log.Unsubscribe(id);
    Add(log, "after");
    EXPECT_EQ(recorder->entries.size(), 3u);
}

TEST_F(TransferLogTest, EachSoundEventPlaysItsOwnKeyAndAbsentOrNotFoundPlaysNothing) {
    auto player = std::make_shared<test::RecordingPlayer>();
    SetSoundPlayer(player);
    const SoundEvent all[] = {SoundEvent::ConnectOk, SoundEvent::ConnectFail, SoundEvent::TransferOk, SoundEvent::TransferFail};
    for (SoundEvent e : all) PlayEventSound(e);  // absent keys play nothing
    for (const char* key : {"ConnectOk", "ConnectFail", "TransferOk", "TransferFail"})
        WriteProfileString("SOUNDS", key, std::string("/snd/") + key + ".wav");
    WriteProfileString("SOUNDS", "TransferFail", "NotFound");
    WriteProfileString("SOUNDS", "ConnectFail", "");  // passed on: the player ignores what it cannot play
    for (SoundEvent e : all) PlayEventSound(e);
    SetSoundPlayer(nullptr);  // back to silence
    PlayEventSound(SoundEvent::ConnectOk);
    EXPECT_EQ(player->played.Get(), (std::vector<std::string>{"/snd/ConnectOk.wav", "", "/snd/TransferOk.wav"}));
    EXPECT_FALSE(TransferSoundPerFile());  // absent = BATCH
    WriteProfileString("SOUNDS", "TransferType", "FILE");
    EXPECT_TRUE(TransferSoundPerFile());
}

}  // namespace
}  // namespace zyfar

// The transfer log: entries, the file and screen switches, filters, the LOG
// settings, bad and failing files, loading, threads and subscribers; and the
// event sounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "log/EventSound.h"
#include "log/LogFormats.h"
#include "log/TransferLog.h"
#include "LogTestSupport.h"
#include "platform/MessageTable.h"
#include "platform/SoundPlayer.h"
#include "settings/Keys.h"
#include "settings/SettingsStore.h"

namespace zyfar {
namespace {

using logtest::ReadText;
using logtest::WriteText;

class Recorder final : public LogSubscriber {
public:
    void OnLogEntry(const LogEntry& entry, bool shown) override {
        if (onEntry) onEntry(entry);
        std::lock_guard guard(mutex);
        entries.push_back(entry);
        shownFlags.push_back(shown);
    }
    std::function<void(const LogEntry&)> onEntry;
    void OnLogRefill() override { ++refills; }
    void OnLogFileProblem(const std::string& text) override { problems.push_back(text); }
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

    FixedClock clock{LocalDateTime{2024, 3, 7, 14, 5, 9}};
};

TEST_F(TransferLogTest, EntriesAreNumberedStampedCleanedAndClassified) {
    TransferLog log(clock);
    LogSettings s = FileSettings();
    s.timeFormat = 3;
    s.dateFormat = 4;
    log.ApplySettings(s);
    EXPECT_EQ(log.WriteLogEntry(logcode::FtpConnectionOk, "Local Machine", "host", "-", "-"), LogWriteOutcome::Written);
    clock.Set(LocalDateTime{2024, 12, 31, 0, 1, 2});
    log.WriteLogEntry(logcode::FtpTransferFailed, "Local\tMachine", "ho\nst", "/a\r\nb", "550 first\r\n550 second\tend");
    log.WriteLogEntry(logcode::SessionClosed, "ftp://joe:Sesame99@host/", "", "", "sent: USER joe\nPASS Sesame99\n530 no");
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
    EXPECT_TRUE(e[0].Successful() && !e[1].Successful());
    EXPECT_EQ(e[1].source + "|" + e[1].destination + "|" + e[1].file + "|" + e[1].detail,
              "Local Machine|ho st|/a  b|550 first  550 second end");
    // The session-closed code is kept as "Internet Connection Closed".
    EXPECT_EQ(std::vector<int>({e[2].code, e[2].offset}), std::vector<int>({logcode::InternetConnectionClosed, 16}));
    EXPECT_EQ(e[3].time + " " + e[3].date, "01:02 Feb-03");
    const auto lines = FileLines(s.filePath);
    ASSERT_TRUE(lines.size() == 5u && lines[0] == "FTP_SERVER_FILE");
    EXPECT_EQ(lines[2], "32864\t00:01:02am\t31-Dec-2024\tLocal Machine\tho st\t/a  b\t550 first  550 second end");
    EXPECT_EQ((e[2].source + e[2].detail + lines[3]).find("Sesame99"), std::string::npos);
    EXPECT_NE(lines[3].find("530 no"), std::string::npos);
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
    EXPECT_TRUE(log.VisibleEntries().size() == 2u && log.Size() == 4u);  // "hidden" was a success too

    EXPECT_TRUE(log.SetFilter(LogFilter::Unsuccess));
    EXPECT_EQ(Read(keys::View), "UNSUCCESS");
    const auto shown = log.VisibleEntries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].file + shown[1].file, "badclosed");
    EXPECT_TRUE(log.SetFilter(LogFilter::All) && Read(keys::View) == "ALL");
    EXPECT_FALSE(log.SetFilter(LogFilter::All));  // no change: no refill
    EXPECT_EQ(recorder->refills, 3);
}

TEST_F(TransferLogTest, SettingsComeFromTheLogSection) {
    const LogSettings fresh = ReadLogSettings();
    EXPECT_TRUE(fresh.toScreen && fresh.toFile && !fresh.appendLog && fresh.filter == LogFilter::All);
    EXPECT_EQ(fresh.timeFormat + fresh.dateFormat, 0);
    EXPECT_EQ(fresh.filePath, root + "/state/Quorvane/log1.log");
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
    const LogSettings s = log.Settings();
    EXPECT_TRUE(!s.toScreen && s.appendLog && s.filter == LogFilter::Unsuccess);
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
        if (run == "run1") {
            EXPECT_EQ(FileLines(path).size(), 3u);  // nothing emptied before the first entry
        }
        Add(log, run, "a");
        Add(log, run, "b", logcode::FtpTransferFailed);
    }
    ASSERT_EQ(FileLines(path).size(), 3u);
    EXPECT_NE(FileLines(path)[1].find("run1"), std::string::npos);

    Write(keys::AppendLog, "YES");
    TransferLog run2(clock);
    auto recorder = Listen(run2);
    const auto loaded = run2.ReloadSettings();
    ASSERT_TRUE(loaded.has_value() && loaded->Ok());
    EXPECT_TRUE(loaded->loaded == 2u && recorder->refills == 1);
    EXPECT_TRUE(recorder->entries.empty());  // one refill instead of a row per loaded entry
    Add(run2, "run2", "c");
    run2.ReloadSettings();  // the same path again loads nothing
    const auto entries = run2.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file + entries[1].file + entries[2].file + test::Cat("", entries[2].number), "abc3");
    EXPECT_EQ(FileLines(path).size(), 4u);
    // Another file named during a run is written after what it holds.
    const std::string second = root + "/logs/second.log";
    WriteText(second, "FTP_SERVER_FILE\n32863\tt\td\ts\tde\told\t-\n");
    LogSettings s = FileSettings("second.log");
    s.appendLog = false;
    run2.ApplySettings(s);
    Add(run2, "new");
    const auto lines = FileLines(second);
    EXPECT_TRUE(lines.size() == 3u && lines[1].find("old") != std::string::npos);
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
    EXPECT_TRUE(Read(keys::ToFileView) == "NO" && !log.Settings().toFile);
    EXPECT_EQ(host.Messages(), std::vector<std::string>{std::string(MessageText(280))});
    EXPECT_EQ(std::pair(recorder->problems.size(), recorder->entries.size()), std::pair(1ul, 2ul));  // entries stay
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
    const auto messages = host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find(s.filePath), std::string::npos);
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
        EXPECT_EQ(log.Size(), 0u);
        Add(log, "c");
        EXPECT_EQ(log.Entries().at(0).number, 1);
    }
    TransferLog other(clock);
    other.ApplySettings(LogSettings{});
    Add(other, "kept");
    LogLoadLimits limits;
    limits.maxEntries = 1;
    EXPECT_EQ(other.LoadFile(s.filePath, limits).status, LogLoadResult::Status::TooLarge);
    EXPECT_EQ(other.Size(), 1u);

    const LogLoadResult result = other.LoadFile(s.filePath);
    ASSERT_TRUE(result.Ok()) << result.message;
    const auto e = other.Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1].code, logcode::FtpTransferComplete);
    EXPECT_EQ(e[1].file + " " + e[1].time + " " + e[1].date + "|" + e[2].destination + "|" + e[2].detail,
              "/pub/a.txt 14:05 07/03/2024||detail with blanks");
    EXPECT_EQ(e[3].number, 4);
    EXPECT_EQ(FileLines(s.filePath).size(), 4u);  // loading never writes the entries back
}

TEST_F(TransferLogTest, EightWritersLoseNothingAndNeverInterleave) {
    TransferLog log(clock);
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    auto recorder = Listen(log);
    constexpr int kThreads = 8, kPerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&log, t] {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string id = test::Cat("t", t) + test::Cat("-", i), detail(50 + static_cast<std::size_t>(i % 40), 'x');
            // Queued (for the lock holder) on a slow machine; the count below shows nothing is lost.
            EXPECT_NE(log.WriteLogEntry(logcode::FtpTransferComplete, "src" + id, "dst", id, detail), LogWriteOutcome::Rejected);
        }
    });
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
        ASSERT_TRUE(fields && fields->source == "src" + fields->file) << lines[n];
        ASSERT_EQ(fields->detail.find_first_not_of('x'), std::string::npos);
        ASSERT_TRUE(seen.insert(fields->file).second) << fields->file;
        const std::size_t dash = fields->file.find('-');
        ASSERT_EQ(std::stoi(fields->file.substr(dash + 1)), nextPerThread[std::stoi(fields->file.substr(1, dash - 1))]++);
        ASSERT_TRUE(entries[n - 1].file == fields->file && entries[n - 1].number == static_cast<int>(n));
        ASSERT_EQ(recorder->entries[n - 1].number, entries[n - 1].number);  // subscribers heard it in list order
    }
}

// A writer that runs out of time queues its entry for the lock's holder;
// subscribers are called outside the lock until they unsubscribe.
TEST_F(TransferLogTest, LateWritersQueueAndSubscribersRunOutsideTheLock) {
    TransferLog log(clock, std::chrono::milliseconds(5));
    const LogSettings s = FileSettings();
    log.ApplySettings(s);
    auto recorder = std::make_shared<Recorder>();
    const int id = log.Subscribe(recorder);
    {
        TransferLog::ScopedLockForTesting hold(log);
        LogWriteOutcome outcome = LogWriteOutcome::Written;
        std::thread writer([&] { outcome = Add(log, "late", "f", logcode::FtpTransferFailed); });
        writer.join();
        EXPECT_TRUE(outcome == LogWriteOutcome::Queued && log.QueuedWrites() == 1u);
        EXPECT_FALSE(std::filesystem::exists(s.filePath));  // nobody wrote while the lock was held
        std::lock_guard guard(recorder->mutex);
        EXPECT_TRUE(recorder->entries.empty());
    }
    // The holder wrote the queued entry when it let go.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].source, "late");
    EXPECT_TRUE(FileLines(s.filePath).size() == 2u && recorder->entries.size() == 1u);

    // A subscriber that writes again succeeds only when the lock is not held during the call.
    LogWriteOutcome nested = LogWriteOutcome::Rejected;
    Listen(log)->onEntry = [&](const LogEntry& e) { if (e.source == "outer") nested = Add(log, "inner"); };
    Add(log, "outer");
    EXPECT_EQ(nested, LogWriteOutcome::Written);
    ASSERT_EQ(log.Size(), 3u);
    EXPECT_TRUE(log.Entries()[2].source == "inner" && log.QueuedWrites() == 1u);  // the nested write was not queued
    log.Unsubscribe(id);
    Add(log, "after");
    EXPECT_EQ(recorder->entries.size(), 3u);
}

class RecordingPlayer final : public SoundPlayer {
public:
    void Play(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

TEST_F(TransferLogTest, EachSoundEventPlaysItsOwnKeyAndAbsentOrNotFoundPlaysNothing) {
    auto player = std::make_shared<RecordingPlayer>();
    SetSoundPlayer(player);
    const SoundEvent all[] = {SoundEvent::ConnectOk, SoundEvent::ConnectFail, SoundEvent::TransferOk, SoundEvent::TransferFail};
    for (SoundEvent e : all) PlayEventSound(e);  // absent keys play nothing
    for (const char* key : {"ConnectOk", "ConnectFail", "TransferOk", "TransferFail"})
        WriteProfileString("SOUNDS", key, std::string("/snd/") + key + ".wav");
    WriteProfileString("SOUNDS", "TransferFail", "NotFound");
    WriteProfileString("SOUNDS", "ConnectFail", "");  // passed on: the player ignores what it cannot play
    for (SoundEvent e : all) PlayEventSound(e);
    EXPECT_EQ(player->played, (std::vector<std::string>{"/snd/ConnectOk.wav", "", "/snd/TransferOk.wav"}));
    SetSoundPlayer(nullptr);  // back to silence
    ASSERT_NE(GetSoundPlayer(), nullptr);
    PlayEventSound(SoundEvent::ConnectOk);
    EXPECT_EQ(player->played.size(), 3u);
    EXPECT_FALSE(TransferSoundPerFile());  // absent = BATCH
    WriteProfileString("SOUNDS", "TransferType", "FILE");
    EXPECT_TRUE(TransferSoundPerFile());
}

}  // namespace
}  // namespace zyfar

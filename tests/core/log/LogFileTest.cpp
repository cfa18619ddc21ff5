// Log texts (time and date formats, event texts, field cleaning, password masking, the file line) and the log
// file: the writer, the loader (malformed, overlong, huge input) and the atomic save.
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "log/LogEntry.h"
#include "log/LogFile.h"
#include "log/LogFormats.h"
#include "platform/Clock.h"
#include "support/TestEnv.h"

namespace zyfar {
namespace {

using Views = std::vector<std::string_view>;

TEST(LogFormats, TimeFormatsForEveryIndex) {
    const struct {
        int hour, minute, second, index;
        const char* expected;
    } cases[] = {
        {9, 5, 3, 0, "09:05"}, {9, 5, 3, 1, "09:05:03"}, {9, 5, 3, 2, "09:05am"}, {23, 59, 58, 3, "11:59:58pm"},
        {0, 0, 0, 3, "00:00:00am"}, {12, 30, 1, 2, "12:30pm"}, {11, 59, 59, 3, "11:59:59am"},  // 00 am, 12 pm
        {13, 4, 5, 4, "13:04"}, {13, 4, 5, -1, "13:04"},  // unknown indexes behave as index 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogTime(LocalDateTime{2024, 3, 7, c.hour, c.minute, c.second}, c.index), c.expected) << c.index;
    EXPECT_EQ(Views({LogTimeFormatLabel(0), LogTimeFormatLabel(3), LogTimeFormatLabel(4)}),
              Views({"hh:mm (hh: 0-23)", "hh:mm:ss am/pm", ""}));
    // Filters (event classes): TransferLogTest.SwitchesAndFiltersHideButKeepEntries.
    EXPECT_EQ(Views({LogEventText(logcode::FtpTransferFailed), LogEventText(logcode::SessionClosed)}),
              Views({"FTP Transfer Failed", "Internet Connection Closed"}));
}

TEST(LogFormats, DateFormatsForEveryIndex) {
    const char* expected[] = {"07/03/2024", "03/07/2024", "07/03", "03/07", "07-Mar-2024", "Mar-07-2024", "07-Mar",
                              "Mar-07", "07/03/2024" /* 8 and -3: index 0 */, "07/03/2024"};
    const int indexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -3};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(FormatLogDate(LocalDateTime{2024, 3, 7}, indexes[i]), expected[i]) << "index " << indexes[i];
    EXPECT_EQ(FormatLogDate(LocalDateTime{1999, 12, 31}, 0) + " " + FormatLogDate(LocalDateTime{2005, 1, 2}, 1),
              "31/12/1999 01/02/2005");
    std::string months;
    for (int month = 0; month <= 13; ++month) months += std::string(ShortMonthName(month)) + ".";
    EXPECT_EQ(months, ".Jan.Feb.Mar.Apr.May.Jun.Jul.Aug.Sep.Oct.Nov.Dec..");
    EXPECT_EQ(Views({LogDateFormatLabel(0), LogDateFormatLabel(5), LogDateFormatLabel(8)}),
              Views({"dd/mm/yy", "mon-dd-yy", ""}));
}

TEST(LogFormats, FieldsLoseLineBreaksTabsAndPasswords) {
    EXPECT_EQ(CleanLogField(std::string("550 a\r\nb\tc\0d", 12)), "550 a  b c d");
    const std::pair<const char*, const char*> masked[] = {
        {"ftp://joe:s3cret@example.org/pub", "ftp://joe:***@example.org/pub"},
        {"see ftp://joe:pa:ss@host and http://a:b@c/", "see ftp://joe:***@host and http://a:***@c/"},
        {"ftp://joe@host/x", "ftp://joe@host/x"},  // no password in it
        {"ftp://host/a:b@c", "ftp://host/a:b@c"},  // "@" in the path only
        {"PASS hunter2", "PASS ***"},
        {"USER joe\r\npass hunter2\r\n230 ok", "USER joe\r\npass ***\r\n230 ok"},
        {"  PASS\thunter2", "  PASS\t***"},
        {"530 PASS command failed", "530 PASS command failed"},  // not a command line
        {"PASSWORD", "PASSWORD"},
    };
    for (const auto& [in, out] : masked) EXPECT_EQ(MaskSecrets(in), out) << in;
    EXPECT_EQ(CleanLogField("login failed\nPASS topsecret\n530 denied"), "login failed PASS *** 530 denied");
}

TEST(LogFormats, FileLinesFormatAndParse) {
    const LogEntry e{.number = 4, .offset = 2, .code = logcode::FtpTransferComplete, .source = "Local Machine",
                     .destination = "ftp.example.org", .file = "/pub/a b.txt", .time = "09:05",
                     .date = "07/03/2024", .detail = "-"};
    const std::string line = FormatLogLine(e);
    EXPECT_EQ(line, "32863\t09:05\t07/03/2024\tLocal Machine\tftp.example.org\t/pub/a b.txt\t-\n");
    using Fields = std::optional<std::vector<std::string>>;  // time, date, source, destination, file, detail
    const std::pair<std::string, Fields> cases[] = {
        {line.substr(0, line.size() - 1), Fields{{"09:05", "07/03/2024", "Local Machine", "ftp.example.org",
                                                  "/pub/a b.txt", "-"}}},
        {"32864\t10:00\t\tsrc\t\tfile\treason", Fields{{"10:00", "", "src", "", "file", "reason"}}},
        {"32861\t10:00", Fields{{"10:00", "", "", "", "", ""}}},
        {"32861\tt\td\ts\tde\tf\tdetail\twith\ttabs", Fields{{"t", "d", "s", "de", "f", "detail with tabs"}}},
        {"32877\tt\td\ts\tde\tf\tdetail\r", Fields{{"t", "d", "s", "de", "f", "detail"}}},
        {"", std::nullopt},         {"abc\tt", std::nullopt},   {"32860\tt", std::nullopt},
        {"32878\tt", std::nullopt}, {"+32861\tt", std::nullopt}, {" 32861\tt", std::nullopt},
        {"32861x\tt", std::nullopt}, {"99999999999999999999\tt", std::nullopt}, {"\t32861", std::nullopt},
    };
    for (const auto& [text, fields] : cases) {
        const auto got = ParseLogLine(text);
        ASSERT_EQ(got.has_value(), fields.has_value()) << text;
        if (!got) continue;
        EXPECT_EQ(got->code, std::stoi(text));
        EXPECT_EQ(Fields({got->time, got->date, got->source, got->destination, got->file, got->detail}), fields);
    }
}

// ---- the file ----

using test::ReadText;
using test::WriteText;

const std::string kLineA = "32863\t10:00\t01/02/2024\tLocal Machine\thost\t/a\t-\n";
const std::string kLineB = "32864\t10:01\t01/02/2024\tLocal Machine\thost\t/b\t550 denied\n";
const std::string kMarker = "FTP_SERVER_FILE\n";

std::vector<LogLineFields> LoadAll(const std::string& path, LogLoadResult& result, const LogLoadLimits& limits = {}) {
    std::vector<LogLineFields> lines;
    result = ReadLogFile(path, limits, [&lines](LogLineFields&& f) { lines.push_back(std::move(f)); });
    return lines;
}

bool RunningAsRoot() { return ::geteuid() == 0; }

class LogFileTest : public test::IsolatedHomeTest {
protected:
    const std::string root = Root();
};

// A fresh start per run and a foreign file under a fresh start: TransferLogTest.
TEST_F(LogFileTest, WriterStartsFreshOrAppendsAndLeavesForeignFilesAlone) {
    using Status = LogFileWriter::Status;
    const std::string foreign = "my precious notes\nsecond line\n";
    const struct {
        const char* what;
        std::optional<std::string> before;  // nothing: no file (and no folder) yet
        bool append;
        Status status;
        std::string after;  // after writing line A, then line B
    } cases[] = {
        {"missing file and folders", std::nullopt, false, Status::Written, kMarker + kLineA + kLineB},
        {"append keeps the old log", kMarker + kLineB, true, Status::Written, kMarker + kLineB + kLineA + kLineB},
        {"an empty file is started as a new log", "", true, Status::Written, kMarker + kLineA + kLineB},
        {"foreign file, append", foreign, true, Status::BadFormat, foreign},
        {"a prefix of the marker is no log file", "FTP_SERVER", true, Status::BadFormat, "FTP_SERVER"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = root + test::Cat("/logs", n++) + "/deep/log1.log";
        if (c.before) WriteText(path, *c.before);
        LogFileWriter writer;
        EXPECT_EQ(writer.Append(kLineA, c.append).status, Status::NoFile);  // no path yet
        writer.SetPath(path);
        EXPECT_TRUE(writer.FirstWrite() && writer.Append(kLineA, c.append).status == c.status);
        EXPECT_EQ(writer.FirstWrite(), c.status != Status::Written);
        EXPECT_TRUE(writer.Append(kLineB, c.append).status == c.status && ReadText(path) == c.after);
        EXPECT_TRUE(c.before || test::ModeOf(path) == 0600);
    }
}

TEST_F(LogFileTest, WriterReportsUnusablePlaces) {  // a folder at the path: TransferLogTest
    ASSERT_EQ(::mkfifo((root + "/pipe.log").c_str(), 0600), 0);
    std::filesystem::create_directory(root + "/locked");
    ::chmod((root + "/locked").c_str(), 0500);  // permissions do not bind root
    for (const auto& [name, want] : {std::pair{"/pipe.log", "/pipe.log"}, std::pair{"/locked/sub/l.log", "folder"}}) {
        if (RunningAsRoot() && want == std::string("folder")) continue;
        LogFileWriter writer;
        writer.SetPath(root + name);
        const auto result = writer.Append(kLineA, true);
        EXPECT_EQ(result.status, LogFileWriter::Status::IoError) << name;
        EXPECT_TRUE(result.error.find(want) != std::string::npos && writer.FirstWrite()) << result.error;
    }
    ::chmod((root + "/locked").c_str(), 0700);
}

TEST_F(LogFileTest, LoaderSkipsAndCountsMalformedAndOverlongLines) {
    const std::string path = root + "/a.log";
    const std::string longLine = "32863\t" + std::string(5000, 'x') + "\n";
    WriteText(path, kMarker + kLineA + "garbage\n" + "\n" + longLine + "123\tx\n" + kLineB + "half a li");
    LogLoadResult result;
    const auto lines = LoadAll(path, result, {.maxLineBytes = 1024});
    ASSERT_TRUE(result.Ok() && lines.size() == 2u) << result.message;
    EXPECT_EQ(lines[0].file + test::Cat(" ", lines[1].code) + " " + lines[1].detail, "/a 32864 550 denied");
    EXPECT_EQ(std::vector<std::size_t>({result.loaded, result.malformed, result.overlong, result.firstBadLine}),
              std::vector<std::size_t>({2, 2, 1, 3}));
    EXPECT_TRUE(result.unterminatedTail);
    for (const char* part : {"3 lines", "line 3", "incomplete last line"})
        EXPECT_NE(result.message.find(part), std::string::npos) << result.message;
}

TEST_F(LogFileTest, LoaderTellsLogFilesFromOthers) {
    const std::string path = root + "/a.log";
    const std::pair<std::string, LogLoadResult::Status> cases[] = {
        {kMarker, LogLoadResult::Status::Ok},
        {"FTP_SERVER_FILE", LogLoadResult::Status::Ok},
        {"", LogLoadResult::Status::NotALogFile},
        {"FTP_SERVER\n", LogLoadResult::Status::NotALogFile},
        {"ftp_server_file\n" + kLineA, LogLoadResult::Status::NotALogFile},
    };
    LogLoadResult result;
    for (const auto& [text, status] : cases) {
        WriteText(path, text);
        EXPECT_TRUE(LoadAll(path, result).empty() && result.status == status && !result.unterminatedTail) << text;
        EXPECT_EQ(result.message.find("not a log file") != std::string::npos, status != LogLoadResult::Status::Ok);
    }
    for (const std::string& unreadable : {root + "/missing.log", root}) {
        LoadAll(unreadable, result);
        EXPECT_EQ(result.status, LogLoadResult::Status::Unreadable) << unreadable;
        EXPECT_NE(result.message.find(unreadable), std::string::npos) << result.message;
    }
}

TEST_F(LogFileTest, LoaderKeepsLinesWholeAcrossChunksAndRefusesHugeFiles) {
    const std::string path = root + "/a.log";  // lines of varying length, many straddling the reader's 64 KiB chunks
    std::string text = kMarker;
    for (int i = 0; i < 3000; ++i) text += "32863\tt\td\ts\tde\t" + test::Cat("file", i) + "\t" + std::string(i % 97u, 'd') + "\n";
    WriteText(path, text);
    LogLoadResult result;
    const auto lines = LoadAll(path, result);
    ASSERT_TRUE(result.Ok() && lines.size() == 3000u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].file + "|" + lines[i].detail, test::Cat("file", i) + "|" + std::string(i % 97, 'd'));
    // Over the byte limit: not read at all; the entry limit stops the reader on the entry after it.
    for (const auto& [limits, most, want] : {std::tuple{LogLoadLimits{.maxFileBytes = 40}, 0u, "too large"},
                                             std::tuple{LogLoadLimits{.maxEntries = 2}, 2u, "more than 2 entries"}}) {
        EXPECT_LE(LoadAll(path, result, limits).size(), most);
        EXPECT_EQ(result.status, LogLoadResult::Status::TooLarge);
        EXPECT_NE(result.message.find(want), std::string::npos) << result.message;
    }
}

TEST_F(LogFileTest, SaveReplacesTheFileWholeAndKeepsFieldsInPlace) {
    LogEntry a{.code = 32863, .source = "Local Machine", .destination = "host", .file = "/a", .time = "10:00",
               .date = "01/02/2024", .detail = "-"};
    LogEntry b = a;  // a TAB must not add a field, nor a line break a line
    b.code = 32864;
    b.file = "/b\tc";
    b.detail = "line1\nline2";
    const std::string path = root + "/out/saved.log";
    WriteText(path, "old content\n");
    const auto saved = SaveLogFile(path, {a, b});
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(ReadText(path), kMarker + kLineA + "32864\t10:00\t01/02/2024\tLocal Machine\thost\t/b c\tline1 line2\n");
    EXPECT_EQ(test::ListFolder(root + "/out"), std::vector<std::string>{"saved.log"});  // no temporary file left
    if (!RunningAsRoot()) {  // a failed save leaves the old file
        ::chmod((root + "/out").c_str(), 0500);
        const auto failed = SaveLogFile(path, {});
        ::chmod((root + "/out").c_str(), 0700);
        EXPECT_TRUE(!failed.ok && failed.message.find("saved.log") != std::string::npos) << failed.message;
        EXPECT_EQ(ReadText(path).substr(0, kMarker.size() + kLineA.size()), kMarker + kLineA);
    }
}

}  // namespace
}  // namespace zyfar

// Log texts: time and date formats, event codes and filters, field cleaning
// and password masking, and the tab-separated file line.
#include <gtest/gtest.h>

#include <optional>

#include "log/LogEntry.h"
#include "log/LogFormats.h"
#include "platform/Clock.h"

namespace zyfar {
namespace {

LocalDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return LocalDateTime{year, month, day, hour, minute, second};
}

TEST(LogFormats, TimeFormatsForEveryIndex) {
    const struct {
        LocalDateTime when;
        int index;
        const char* expected;
    } cases[] = {
        {At(2024, 3, 7, 9, 5, 3), 0, "09:05"},
        {At(2024, 3, 7, 9, 5, 3), 1, "09:05:03"},
        {At(2024, 3, 7, 9, 5, 3), 2, "09:05am"},
        {At(2024, 3, 7, 9, 5, 3), 3, "09:05:03am"},
        {At(2024, 3, 7, 23, 59, 58), 2, "11:59pm"},
        {At(2024, 3, 7, 23, 59, 58), 3, "11:59:58pm"},
        // Midnight keeps hour 00 with "am"; noon prints 12 with "pm".
        {At(2024, 3, 7, 0, 0, 0), 3, "00:00:00am"},
        {At(2024, 3, 7, 12, 30, 1), 2, "12:30pm"},
        {At(2024, 3, 7, 13, 1, 1), 2, "01:01pm"},
        {At(2024, 3, 7, 11, 59, 59), 3, "11:59:59am"},
        // Unknown indexes behave as index 0.
        {At(2024, 3, 7, 13, 4, 5), 4, "13:04"},
        {At(2024, 3, 7, 13, 4, 5), -1, "13:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogTime(c.when, c.index), c.expected) << "index " << c.index << " hour " << c.when.hour;
    const LocalDateTime now = SystemClockInstance().Now();
    EXPECT_TRUE(now.year >= 2020 && now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

TEST(LogFormats, DateFormatsForEveryIndex) {
    const char* expected[] = {"07/03/2024", "03/07/2024", "07/03", "03/07",
                              "07-Mar-2024", "Mar-07-2024", "07-Mar", "Mar-07"};
    for (int index = 0; index < kLogDateFormatCount; ++index)
        EXPECT_EQ(FormatLogDate(At(2024, 3, 7), index), expected[index]) << "index " << index;
    EXPECT_EQ(FormatLogDate(At(2024, 3, 7), 8), "07/03/2024");
    EXPECT_EQ(FormatLogDate(At(2024, 3, 7), -3), "07/03/2024");
    EXPECT_EQ(FormatLogDate(At(1999, 12, 31), 0), "31/12/1999");
    EXPECT_EQ(FormatLogDate(At(2005, 1, 2), 1), "01/02/2005");
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(FormatLogDate(At(2020, month, 15), 7), std::string(names[month - 1]) + "-15");
    EXPECT_EQ(ShortMonthName(0), "");
    EXPECT_EQ(ShortMonthName(13), "");
    // The texts of the configuration page's lists.
    EXPECT_EQ(LogTimeFormatLabel(0), "hh:mm (hh: 0-23)");
    EXPECT_EQ(LogTimeFormatLabel(3), "hh:mm:ss am/pm");
    EXPECT_EQ(LogTimeFormatLabel(4), "");
    EXPECT_EQ(LogDateFormatLabel(0), "dd/mm/yy");
    EXPECT_EQ(LogDateFormatLabel(5), "mon-dd-yy");
    EXPECT_EQ(LogDateFormatLabel(8), "");
}

TEST(LogFormats, EventCodesAndFilters) {
    EXPECT_EQ(LogEventText(logcode::FtpTransferFailed), "FTP Transfer Failed");
    EXPECT_EQ(LogEventText(logcode::SessionClosed), "Internet Connection Closed");
    EXPECT_EQ(StoredLogCode(logcode::SessionClosed), logcode::InternetConnectionClosed);
    EXPECT_EQ(StoredLogCode(logcode::MakeDirectoryOk), logcode::MakeDirectoryOk);
    for (int code : {32861, 32877}) EXPECT_TRUE(IsLogEventCode(code)) << code;
    for (int code : {32860, 32878}) EXPECT_FALSE(IsLogEventCode(code)) << code;

    // Even offsets are successful, odd ones (the closed event's 15 too) are not.
    const struct {
        LogFilter filter;
        int offset;
        bool admitted;
    } cases[] = {
        {LogFilter::All, 2, true},         {LogFilter::All, 3, true},       {LogFilter::Success, 2, true},
        {LogFilter::Success, 3, false},    {LogFilter::Success, 15, false}, {LogFilter::Unsuccess, 2, false},
        {LogFilter::Unsuccess, 3, true},   {LogFilter::Unsuccess, 15, true},
    };
    for (const auto& c : cases) {
        LogEntry e;
        e.offset = c.offset;
        EXPECT_EQ(FilterAdmits(c.filter, e), c.admitted) << static_cast<int>(c.filter) << " offset " << c.offset;
    }
}

TEST(LogFormats, FieldsLoseLineBreaksTabsAndPasswords) {
    EXPECT_EQ(CleanLogField("550 No such file\r\nor directory"), "550 No such file  or directory");
    EXPECT_EQ(CleanLogField(std::string("a\tb\nc\rd\0e", 9)), "a b c d e");
    const std::pair<const char*, const char*> masked[] = {
        {"ftp://joe:s3cret@example.org/pub", "ftp://joe:***@example.org/pub"},
        {"see ftp://joe:pa:ss@host and http://a:b@c/", "see ftp://joe:***@host and http://a:***@c/"},
        {"ftp://joe@host/x", "ftp://joe@host/x"},  // no password in it
        {"ftp://host/a:b@c", "ftp://host/a:b@c"},  // "@" in the path only
        {"PASS hunter2", "PASS ***"},
        {"USER joe\r\npass hunter2\r\n230 ok", "USER joe\r\npass ***\r\n230 ok"},
        {"  PASS hunter2", "  PASS ***"},
        {"530 PASS command failed", "530 PASS command failed"},  // not a command line
        {"PASSWORD", "PASSWORD"},
    };
    for (const auto& [in, out] : masked) EXPECT_EQ(MaskSecrets(in), out) << in;
    const std::string cleaned = CleanLogField("login failed\nPASS topsecret\n530 denied");
    EXPECT_EQ(cleaned.find("topsecret"), std::string::npos);
    EXPECT_EQ(cleaned.find('\n'), std::string::npos);
}

TEST(LogFormats, FileLinesFormatAndParse) {
    const LogEntry e{.number = 4, .offset = 2, .code = logcode::FtpTransferComplete, .source = "Local Machine",
                     .destination = "ftp.example.org", .file = "/pub/a b.txt", .time = "09:05",
                     .date = "07/03/2024", .detail = "-"};
    const std::string line = FormatLogLine(e);
    EXPECT_EQ(line, "32863\t09:05\t07/03/2024\tLocal Machine\tftp.example.org\t/pub/a b.txt\t-\n");

    const struct {
        std::string line;
        std::optional<std::vector<std::string>> fields;  // time, date, source, destination, file, detail
    } cases[] = {
        {line.substr(0, line.size() - 1),
         {{"09:05", "07/03/2024", "Local Machine", "ftp.example.org", "/pub/a b.txt", "-"}}},
        {"32864\t10:00\t\tsrc\t\tfile\treason", {{"10:00", "", "src", "", "file", "reason"}}},
        {"32861\t10:00", {{"10:00", "", "", "", "", ""}}},
        {"32861\tt\td\ts\tde\tf\tdetail\twith\ttabs", {{"t", "d", "s", "de", "f", "detail with tabs"}}},
        {"32861\tt\td\ts\tde\tf\tdetail\r", {{"t", "d", "s", "de", "f", "detail"}}},
        {"32877\tt", {{"t", "", "", "", "", ""}}},
        {"", std::nullopt},
        {"abc\tt", std::nullopt},
        {"32860\tt", std::nullopt},
        {"32878\tt", std::nullopt},
        {"+32861\tt", std::nullopt},
        {" 32861\tt", std::nullopt},
        {"32861x\tt", std::nullopt},
        {"99999999999999999999\tt", std::nullopt},
        {"\t32861", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = ParseLogLine(c.line);
        ASSERT_EQ(got.has_value(), c.fields.has_value());
        if (!got) continue;
        EXPECT_EQ(got->code, std::stoi(c.line));
        EXPECT_EQ((std::vector<std::string>{got->time, got->date, got->source, got->destination, got->file,
                                            got->detail}),
                  *c.fields);
    }
}

}  // namespace
}  // namespace zyfar

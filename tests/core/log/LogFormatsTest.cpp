#include <gtest/gtest.h>

#include "log/LogEntry.h"
#include "log/LogFormats.h"
#include "platform/Clock.h"

namespace zyfar {
namespace {

LocalDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return LocalDateTime{year, month, day, hour, minute, second};
}

// ---------------------------------------------------------------- time formats

struct TimeCase {
    LocalDateTime when;
    int index;
    const char* expected;
};

TEST(LogTimeFormat, EveryIndexWithAFixedClock) {
    FixedClock clock(At(2024, 3, 7, 9, 5, 3));
    const TimeCase cases[] = {
        {clock.Now(), 0, "09:05"},
        {clock.Now(), 1, "09:05:03"},
        {clock.Now(), 2, "09:05am"},
        {clock.Now(), 3, "09:05:03am"},
        {At(2024, 3, 7, 23, 59, 58), 0, "23:59"},
        {At(2024, 3, 7, 23, 59, 58), 1, "23:59:58"},
        {At(2024, 3, 7, 23, 59, 58), 2, "11:59pm"},
        {At(2024, 3, 7, 23, 59, 58), 3, "11:59:58pm"},
        // Midnight keeps hour 00 with "am"; noon prints 12 with "pm".
        {At(2024, 3, 7, 0, 0, 0), 2, "00:00am"},
        {At(2024, 3, 7, 0, 0, 0), 3, "00:00:00am"},
        {At(2024, 3, 7, 12, 0, 1), 2, "12:00pm"},
        {At(2024, 3, 7, 12, 30, 1), 3, "12:30:01pm"},
        {At(2024, 3, 7, 13, 1, 1), 2, "01:01pm"},
        {At(2024, 3, 7, 11, 59, 59), 3, "11:59:59am"},
        // Unknown indexes behave as index 0.
        {At(2024, 3, 7, 13, 4, 5), 4, "13:04"},
        {At(2024, 3, 7, 13, 4, 5), -1, "13:04"},
        {At(2024, 3, 7, 13, 4, 5), 99, "13:04"},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(FormatLogTime(c.when, c.index), c.expected) << "index " << c.index << " hour " << c.when.hour;
    }
}

TEST(LogTimeFormat, SystemClockGivesAPlausibleCalendarTime) {
    const LocalDateTime now = SystemClockInstance().Now();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    EXPECT_LE(now.second, 59);
}

// ---------------------------------------------------------------- date formats

TEST(LogDateFormat, EveryIndexWithAFixedClock) {
    const FixedClock clock(At(2024, 3, 7, 10, 0, 0));
    const char* expected[] = {"07/03/2024", "03/07/2024", "07/03", "03/07",
                              "07-Mar-2024", "Mar-07-2024", "07-Mar", "Mar-07"};
    for (int index = 0; index < kLogDateFormatCount; ++index) {
        EXPECT_EQ(FormatLogDate(clock.Now(), index), expected[index]) << "index " << index;
    }
    EXPECT_EQ(FormatLogDate(clock.Now(), 8), "07/03/2024");
    EXPECT_EQ(FormatLogDate(clock.Now(), -3), "07/03/2024");
}

TEST(LogDateFormat, TwoDigitFieldsAndFullYear) {
    EXPECT_EQ(FormatLogDate(At(1999, 12, 31, 0, 0, 0), 0), "31/12/1999");
    EXPECT_EQ(FormatLogDate(At(2005, 1, 2, 0, 0, 0), 1), "01/02/2005");
    EXPECT_EQ(FormatLogDate(At(2005, 11, 22, 0, 0, 0), 4), "22-Nov-2005");
}

TEST(LogDateFormat, MonthNamesAreTheFirstThreeLetters) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(ShortMonthName(month), names[month - 1]);
        EXPECT_EQ(FormatLogDate(At(2020, month, 15, 0, 0, 0), 7), std::string(names[month - 1]) + "-15");
    }
    EXPECT_EQ(ShortMonthName(0), "");
    EXPECT_EQ(ShortMonthName(13), "");
}

TEST(LogFormatLabels, ComboTexts) {
    EXPECT_EQ(LogTimeFormatLabel(0), "hh:mm (hh: 0-23)");
    EXPECT_EQ(LogTimeFormatLabel(1), "hh:mm:ss (hh: 0-23)");
    EXPECT_EQ(LogTimeFormatLabel(2), "hh:mm am/pm");
    EXPECT_EQ(LogTimeFormatLabel(3), "hh:mm:ss am/pm");
    EXPECT_EQ(LogTimeFormatLabel(4), "");
    EXPECT_EQ(LogDateFormatLabel(0), "dd/mm/yy");
    EXPECT_EQ(LogDateFormatLabel(5), "mon-dd-yy");
    EXPECT_EQ(LogDateFormatLabel(7), "mon-dd");
    EXPECT_EQ(LogDateFormatLabel(8), "");
}

// ---------------------------------------------------------------- codes and filters

TEST(LogEventCodes, TextsClassesAndTheSessionClosedCode) {
    EXPECT_EQ(LogEventText(logcode::FtpConnectionOk), "FTP Connection OK");
    EXPECT_EQ(LogEventText(logcode::FtpTransferFailed), "FTP Transfer Failed");
    EXPECT_EQ(LogEventText(logcode::InternetConnectionClosed), "Internet Connection Closed");
    EXPECT_EQ(LogEventText(logcode::SessionClosed), "Internet Connection Closed");
    EXPECT_EQ(StoredLogCode(logcode::SessionClosed), logcode::InternetConnectionClosed);
    EXPECT_EQ(StoredLogCode(logcode::MakeDirectoryOk), logcode::MakeDirectoryOk);
    EXPECT_TRUE(IsLogEventCode(32861));
    EXPECT_TRUE(IsLogEventCode(32877));
    EXPECT_FALSE(IsLogEventCode(32860));
    EXPECT_FALSE(IsLogEventCode(32878));
    for (int code = 32861; code <= 32876; ++code) EXPECT_FALSE(LogEventText(code).empty()) << code;
}

TEST(LogFilters, AdmitByOffsetParity) {
    LogEntry ok;
    ok.offset = 2;
    LogEntry failed;
    failed.offset = 3;
    LogEntry closed;  // "Internet Connection Closed", offset 15: unsuccessful
    closed.offset = 15;
    EXPECT_TRUE(FilterAdmits(LogFilter::All, ok));
    EXPECT_TRUE(FilterAdmits(LogFilter::All, failed));
    EXPECT_TRUE(FilterAdmits(LogFilter::Success, ok));
    EXPECT_FALSE(FilterAdmits(LogFilter::Success, failed));
    EXPECT_FALSE(FilterAdmits(LogFilter::Success, closed));
    EXPECT_FALSE(FilterAdmits(LogFilter::Unsuccess, ok));
    EXPECT_TRUE(FilterAdmits(LogFilter::Unsuccess, failed));
    EXPECT_TRUE(FilterAdmits(LogFilter::Unsuccess, closed));
}

// ---------------------------------------------------------------- fields

TEST(LogFields, TabsAndLineBreaksBecomeBlanks) {
    EXPECT_EQ(CleanLogField("550 No such file\r\nor directory"), "550 No such file  or directory");
    EXPECT_EQ(CleanLogField("a\tb\nc\rd"), "a b c d");
    EXPECT_EQ(CleanLogField(std::string("x\0y", 3)), "x y");
    EXPECT_EQ(CleanLogField("plain text"), "plain text");
    EXPECT_EQ(CleanLogField(""), "");
}

TEST(LogFields, PasswordsAreMasked) {
    EXPECT_EQ(MaskSecrets("ftp://joe:s3cret@example.org/pub"), "ftp://joe:***@example.org/pub");
    EXPECT_EQ(MaskSecrets("see ftp://joe:pa:ss@host and http://a:b@c/"), "see ftp://joe:***@host and http://a:***@c/");
    EXPECT_EQ(MaskSecrets("ftp://joe@host/x"), "ftp://joe@host/x");  // no password in it
    EXPECT_EQ(MaskSecrets("ftp://host/a:b@c"), "ftp://host/a:b@c");  // '@' in the path only
    EXPECT_EQ(MaskSecrets("PASS hunter2"), "PASS ***");
    EXPECT_EQ(MaskSecrets("USER joe\r\npass hunter2\r\n230 ok"), "USER joe\r\npass ***\r\n230 ok");
    EXPECT_EQ(MaskSecrets("  PASS hunter2"), "  PASS ***");
    EXPECT_EQ(MaskSecrets("530 PASS command failed"), "530 PASS command failed");  // not a command line
    EXPECT_EQ(MaskSecrets("PASSWORD"), "PASSWORD");
    const std::string cleaned = CleanLogField("login failed\nPASS topsecret\n530 denied");
    EXPECT_EQ(cleaned.find("topsecret"), std::string::npos);
    EXPECT_EQ(cleaned.find('\n'), std::string::npos);
}

// ---------------------------------------------------------------- lines

LogEntry SampleEntry() {
    return LogEntry{.number = 4,
                    .offset = 2,
                    .code = logcode::FtpTransferComplete,
                    .source = "Local Machine",
                    .destination = "ftp.example.org",
                    .file = "/pub/a b.txt",
                    .time = "09:05",
                    .date = "07/03/2024",
                    .detail = "-"};
}

TEST(LogLines, FormatIsTabSeparatedInFileOrder) {
    EXPECT_EQ(FormatLogLine(SampleEntry()),
              "32863\t09:05\t07/03/2024\tLocal Machine\tftp.example.org\t/pub/a b.txt\t-\n");
}

TEST(LogLines, ParseRoundTrip) {
    const LogEntry e = SampleEntry();
    std::string line = FormatLogLine(e);
    line.pop_back();
    const auto fields = ParseLogLine(line);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->code, e.code);
    EXPECT_EQ(fields->time, e.time);
    EXPECT_EQ(fields->date, e.date);
    EXPECT_EQ(fields->source, e.source);
    EXPECT_EQ(fields->destination, e.destination);
    EXPECT_EQ(fields->file, e.file);
    EXPECT_EQ(fields->detail, e.detail);
}

TEST(LogLines, EmptyFieldsKeepTheirPlaces) {
    const auto fields = ParseLogLine("32864\t10:00\t\tsrc\t\tfile\treason");
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->time, "10:00");
    EXPECT_EQ(fields->date, "");
    EXPECT_EQ(fields->source, "src");
    EXPECT_EQ(fields->destination, "");
    EXPECT_EQ(fields->file, "file");
    EXPECT_EQ(fields->detail, "reason");
}

TEST(LogLines, ShortLongAndWindowsLines) {
    const auto shortLine = ParseLogLine("32861\t10:00");
    ASSERT_TRUE(shortLine.has_value());
    EXPECT_EQ(shortLine->time, "10:00");
    EXPECT_EQ(shortLine->detail, "");

    const auto extra = ParseLogLine("32861\tt\td\ts\tde\tf\tdetail\twith\ttabs");
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->file, "f");
    EXPECT_EQ(extra->detail, "detail with tabs");

    const auto crlf = ParseLogLine("32861\tt\td\ts\tde\tf\tdetail\r");
    ASSERT_TRUE(crlf.has_value());
    EXPECT_EQ(crlf->detail, "detail");
}

TEST(LogLines, BadCodesAreRejected) {
    for (const char* line : {"", "abc\tt", "32860\tt", "32878\tt", "+32861\tt", " 32861\tt", "32861x\tt",
                             "99999999999999999999\tt", "\t32861"}) {
        EXPECT_FALSE(ParseLogLine(line).has_value()) << line;
    }
    EXPECT_TRUE(ParseLogLine("32877\tt").has_value());
}

}  // namespace
}  // namespace zyfar

// Log texts: time and date formats, event texts, field cleaning, password masking, the file line.
#include <gtest/gtest.h>

#include <optional>

#include "log/LogEntry.h"
#include "log/LogFormats.h"
#include "platform/Clock.h"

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

}  // namespace
}  // namespace zyfar

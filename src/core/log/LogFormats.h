#pragma once
// Texts of the transfer log: time and date formats, field cleaning and the
// log file line format.
#include <optional>
#include <string>
#include <string_view>

#include "log/LogEntry.h"
#include "platform/Clock.h"

namespace zyfar {

// The first line of every log file (written followed by "\n").
inline constexpr std::string_view kLogFileMarker = "FTP_SERVER_FILE";

// LOG/TimeFormat: 0 "hh:mm", 1 "hh:mm:ss", 2 "hh:mm am/pm", 3 "hh:mm:ss am/pm";
// any other index behaves as 0.
[[nodiscard]] std::string FormatLogTime(const LocalDateTime& now, int index);

// LOG/DateFormat: 0 "dd/mm/yyyy", 1 "mm/dd/yyyy", 2 "dd/mm", 3 "mm/dd",
// 4 "dd-mon-yyyy", 5 "mon-dd-yyyy", 6 "dd-mon", 7 "mon-dd"; any other index
// behaves as 0.
[[nodiscard]] std::string FormatLogDate(const LocalDateTime& now, int index);

// The combo texts of the Log page, in index order.
[[nodiscard]] std::string_view LogTimeFormatLabel(int index);   // 0-3
[[nodiscard]] std::string_view LogDateFormatLabel(int index);   // 0-7
inline constexpr int kLogTimeFormatCount = 4;
inline constexpr int kLogDateFormatCount = 8;

// "Jan" ... "Dec" (the first three letters of the month's name).
[[nodiscard]] std::string ShortMonthName(int month);

// Makes a text safe for one field of a log line: TAB, CR, LF and NUL become
// blanks, and passwords are masked (see MaskSecrets).
[[nodiscard]] std::string CleanLogField(std::string_view text);

// Masks what looks like a password: the password part of a URL
// ("ftp://user:secret@host" -> "ftp://user:***@host") and the argument of a
// "PASS" command at the start of a line ("PASS secret" -> "PASS ***").
[[nodiscard]] std::string MaskSecrets(std::string_view text);

// One log file line: code, time, date, source, destination, file and detail
// separated by TAB and ended by "\n". The fields are assumed clean.
[[nodiscard]] std::string FormatLogLine(const LogEntry& entry);

// The fields of one log file line as read back.
struct LogLineFields {
    int code = 0;
    std::string time;
    std::string date;
    std::string source;
    std::string destination;
    std::string file;
    std::string detail;
};

// Splits one line (without its "\n"; a trailing "\r" is dropped) at every TAB.
// Missing trailing fields are empty; TABs beyond the seventh field stay in the
// detail as blanks. Empty when the code is not a decimal log event code.
[[nodiscard]] std::optional<LogLineFields> ParseLogLine(std::string_view line);

}  // namespace zyfar

#include "log/LogFormats.h"

#include <array>
#include <charconv>

#include "platform/MessageTable.h"
#include "platform/TextUtil.h"

namespace zyfar {
namespace {

// String-table numbers of "January" ... "December".
constexpr int kFirstMonthName = 254;

constexpr std::array<std::string_view, kLogTimeFormatCount> kTimeLabels = {
    "hh:mm (hh: 0-23)", "hh:mm:ss (hh: 0-23)", "hh:mm am/pm", "hh:mm:ss am/pm"};

constexpr std::array<std::string_view, kLogDateFormatCount> kDateLabels = {
    "dd/mm/yy", "mm/dd/yy", "dd/mm", "mm/dd", "dd-mon-yy", "mon-dd-yy", "dd-mon", "mon-dd"};

// "%.2d": at least two digits.
std::string Two(int value) {
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    std::string out;
    if (value < 0) out.push_back('-');
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
    return out;
}

bool IsLineStart(std::string_view text, std::size_t pos) {
    return pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '\r';
}

// "PASS <argument>" at the start of a line (blanks before it allowed): the
// argument up to the end of the line becomes "***".
std::string MaskPassCommands(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (IsLineStart(text, pos)) {
            std::size_t word = pos;
            while (word < text.size() && (text[word] == ' ' || text[word] == '\t')) ++word;
            if (StartsWithNoCase(text.substr(word), "PASS ") || StartsWithNoCase(text.substr(word), "PASS\t")) {
                std::size_t end = word + 5;
                while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
                out.append(text.substr(pos, word + 5 - pos));
                out.append("***");
                pos = end;
                continue;
            }
        }
        out.push_back(text[pos]);
        ++pos;
    }
    return out;
}

// "scheme://user:password@host" -> "scheme://user:***@host".
std::string MaskUrlPasswords(std::string text) {
    std::size_t search = 0;
    while ((search = text.find("://", search)) != std::string::npos) {
        const std::size_t authority = search + 3;
        std::size_t end = authority;
        while (end < text.size() && text[end] != '/' && text[end] != ' ' && text[end] != '\t' &&
               text[end] != '\n' && text[end] != '\r' && text[end] != '"' && text[end] != '\'') {
            ++end;
        }
        const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= authority && at < end) {
            const std::size_t colon = text.find(':', authority);
            if (colon != std::string::npos && colon < at) {
                text.replace(colon + 1, at - colon - 1, "***");
                end = colon + 1 + 3 + (end - at);
            }
        }
        search = end;
    }
    return text;
}

}  // namespace

std::string ShortMonthName(int month) {
    if (month < 1 || month > 12) return {};
    const std::string_view name = MessageText(kFirstMonthName + month - 1);
    return std::string(name.substr(0, 3));
}

std::string FormatLogTime(const LocalDateTime& now, int index) {
    const int hour12 = now.hour > 12 ? now.hour - 12 : now.hour;
    const std::string suffix = now.hour >= 12 ? "pm" : "am";
    switch (index) {
        case 1: return Two(now.hour) + ":" + Two(now.minute) + ":" + Two(now.second);
        case 2: return Two(hour12) + ":" + Two(now.minute) + suffix;
        case 3: return Two(hour12) + ":" + Two(now.minute) + ":" + Two(now.second) + suffix;
        default: return Two(now.hour) + ":" + Two(now.minute);
    }
}

std::string FormatLogDate(const LocalDateTime& now, int index) {
    const std::string month = ShortMonthName(now.month);
    const std::string year = std::to_string(now.year);
    switch (index) {
        case 1: return Two(now.month) + "/" + Two(now.day) + "/" + year;
        case 2: return Two(now.day) + "/" + Two(now.month);
        case 3: return Two(now.month) + "/" + Two(now.day);
        case 4: return Two(now.day) + "-" + month + "-" + year;
        case 5: return month + "-" + Two(now.day) + "-" + year;
        case 6: return Two(now.day) + "-" + month;
        case 7: return month + "-" + Two(now.day);
        default: return Two(now.day) + "/" + Two(now.month) + "/" + year;
    }
}

std::string_view LogTimeFormatLabel(int index) {
    if (index < 0 || index >= kLogTimeFormatCount) return {};
    return kTimeLabels[static_cast<std::size_t>(index)];
}

std::string_view LogDateFormatLabel(int index) {
    if (index < 0 || index >= kLogDateFormatCount) return {};
    return kDateLabels[static_cast<std::size_t>(index)];
}

std::string MaskSecrets(std::string_view text) { return MaskUrlPasswords(MaskPassCommands(text)); }

std::string CleanLogField(std::string_view text) {
    std::string out = MaskSecrets(text);
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

std::string FormatLogLine(const LogEntry& entry) {
    std::string line = std::to_string(entry.code);
    for (const std::string* field : {&entry.time, &entry.date, &entry.source, &entry.destination, &entry.file,
                                     &entry.detail}) {
        line.push_back('\t');
        line.append(*field);
    }
    line.push_back('\n');
    return line;
}

std::optional<LogLineFields> ParseLogLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::array<std::string_view, 7> parts{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < parts.size() - 1) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) break;
        parts[count++] = line.substr(start, tab - start);
        start = tab + 1;
    }
    parts[count++] = line.substr(start);

    const std::string_view codeText = parts[0];
    int code = 0;
    const auto [end, error] = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
    if (error != std::errc{} || end != codeText.data() + codeText.size() || !IsLogEventCode(code)) {
        return std::nullopt;
    }
    LogLineFields fields;
    fields.code = code;
    fields.time = parts[1];
    fields.date = parts[2];
    fields.source = parts[3];
    fields.destination = parts[4];
    fields.file = parts[5];
    fields.detail = parts[6];
    for (char& c : fields.detail) {
        if (c == '\t') c = ' ';
    }
    return fields;
}

}  // namespace zyfar

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace zx {

// One line of an EVA-DTS report: the segment name before the first "*" and the
// fields between the asterisks after it, numbered from 1 (index 0 here).
struct TDtsLine {
    QString segment;
    QStringList fields;

    // Field n (1-based), empty when the line has fewer fields.
    QString field(int n) const { return n >= 1 && n <= fields.size() ? fields[n - 1] : QString(); }
};

TDtsLine SplitDtsLine(QStringView line);

// A decimal integer of 32 bits, an optional sign and digits only: no blanks,
// no other base. Reports carry counters and ids, never anything looser.
std::optional<int> DtsToInt(QStringView text);
// The same, raising zx::ConvertError ("'x' is not a valid integer value").
int DtsToIntOrThrow(QStringView text);

// A report split into lines at CR LF, LF or CR (a final line break adds no
// line). Element lookups only ever read the first line of a segment, so that
// line is indexed once instead of scanning the report for every element.
class TDtsReport {
public:
    TDtsReport() = default;
    explicit TDtsReport(const QString& text);

    const QStringList& lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    const QString& line(int i) const { return m_lines[i]; }

    // Index of the first line whose segment name equals the segment without
    // regard to case; -1 when there is none.
    int firstLineOf(QStringView segment) const;

private:
    QStringList m_lines;
    QHash<QString, int> m_first; // upper-cased segment -> first line
};

// The value of an element such as "CA201": field 01 of the first "CA2*" line,
// untrimmed; empty when the segment or the field is absent.
QString getDtsElement(const TDtsReport& report, QStringView elementName);

// Walking down from start: the first line that begins with the prefix (any
// case), or empty when a "PA1*" line comes first, since the next product
// begins there.
QString FindProductLine(QStringView prefix, const TDtsReport& report, int start);

// The machine code from the identification elements: three upper-case letters
// of a longer id and the leading zeros go; an id left empty falls back.
QString NormaliseMachineCode(const QString& fallback, const QString& id);

// What the end of a report says about its being whole. Machines close a
// report with G85 (a check value of the lines since ST), SE (a line count)
// and DXE; a copy cut short loses them, a line damaged in between changes
// the check value. SE's count is not one real machines keep, so it is never
// checked.
enum class TDtsTrailer {
    Verified, // G85 carries the check value of the lines
    Mismatch, // G85 carries another value
    NoCheck,  // SE or DXE close it, without G85
    Missing,  // no G85, SE or DXE: whole or cut, nobody can tell
};
TDtsTrailer CheckDtsTrailer(const TDtsReport& report);

// CRC-16/ARC of the lines from ST (the first line when there is none) up to
// the line before G85, each ended by CR LF whatever the file's own ends, in
// Windows-1251; -1 without a G85 line.
int DtsCheckValue(const TDtsReport& report);

// The texts the viewer and the import show for the states above.
QString DtsChecksumMismatchText();   // "Контрольная сумма аудита не совпадает"
QString DtsTrailerMissingText();     // a warning: the report may be cut short
QString DtsTrailerMissingQuestion(); // asked before such a report is imported

// True when the line begins with the prefix without regard to case.
bool DtsLineStartsWith(QStringView line, QStringView prefix);
bool DtsLineStartsWith(QStringView line, QLatin1StringView prefix);

} // namespace zx

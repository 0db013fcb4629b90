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

// True when the line begins with the prefix without regard to case.
bool DtsLineStartsWith(QStringView line, QStringView prefix);
bool DtsLineStartsWith(QStringView line, QLatin1StringView prefix);

} // namespace zx

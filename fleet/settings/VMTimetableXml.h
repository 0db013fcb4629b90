#pragma once

#include <QDomDocument>
#include <QList>
#include <QString>

namespace zx {

// One row of a profile's timetable: the program it runs and when.
struct TVMTimetableRow {
    QString prgName;
    QString hhmm;
};

// The audit settings of one protocol as the profile stores them. The EVA-DTS
// program choices are the stored "1", "2" or empty; the Saeco ones the names.
struct TVMTimetableSection {
    QString startupPrg;
    QString buttonPrg;
    QString checkPeriod;
    QList<TVMTimetableRow> rows;
};

// The profile's "timetable" text: a "root" element holding "eva" and "saeco"
// with their program choices, check period and timetable rows. Elements the
// profile card does not know stay as they were read, so another program's
// additions survive an edit here.
class TVMTimetableXml {
public:
    // Empty text reads as "<root/>"; text that is no XML raises an error
    // naming the line and column.
    void read(const QString& text);

    // Rows of the EVA-DTS section carry "List 1" / "List 2" for the stored
    // "1" / "2"; the Saeco rows the stored names.
    TVMTimetableSection eva() const;
    TVMTimetableSection saeco() const;
    // Rewrites a section's children in the order the terminals read them;
    // an EVA-DTS row whose program is neither list raises before anything
    // of the section changes.
    void setEva(const TVMTimetableSection& s);
    void setSaeco(const TVMTimetableSection& s);

    QString text() const;

    static QString evaProgramCode(const QString& prgName);

private:
    QDomElement section(const char* name) const;
    TVMTimetableSection readSection(const char* name, bool eva) const;
    void writeSection(const char* name, const TVMTimetableSection& s, const QList<QString>& codes);

    QDomDocument m_doc;
};

} // namespace zx

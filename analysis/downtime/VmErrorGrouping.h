#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace zx {

// The three sections of the customizing tree: the tree levels ("Y"), the
// additional columns of the leaf rows and the hidden fields, each an ordered
// list of field names. The moves answer whether anything moved, so that a
// move that changes nothing rebuilds nothing.
class TVmErrorGrouping {
public:
    enum TSection { Y = 0, Additional = 1, Hidden = 2 };

    // Each field goes to the first stored list that names it (any letter
    // case), else to the hidden ones; within a section the fields keep their
    // fixed order, whatever order was stored.
    static TVmErrorGrouping fromStored(const QString& v, const QString& a, const QString& o);
    // "point;vm;error;" for a section.
    QString stored(TSection section) const;

    const QStringList& section(TSection s) const { return m_sections[size_t(s)]; }
    QStringList& section(TSection s) { return m_sections[size_t(s)]; }
    // The section of a field; -1 when it is in none.
    int sectionOf(const QString& field) const;

    bool top(const QString& field);
    bool up(const QString& field);
    bool down(const QString& field);
    bool bottom(const QString& field);
    // Before another field, to the end of a section, or (neither) to the end
    // of the hidden fields.
    bool dropOnField(const QString& field, const QString& target);
    bool dropOnSection(const QString& field, TSection target);

private:
    std::array<QStringList, 3> m_sections;
};

} // namespace zx

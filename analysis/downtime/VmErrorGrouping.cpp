#include "analysis/downtime/VmErrorGrouping.h"

#include "analysis/downtime/VmErrorTree.h"

namespace zx {

TVmErrorGrouping TVmErrorGrouping::fromStored(const QString& v, const QString& a, const QString& o)
{
    Q_UNUSED(o);
    const auto names = [](const QString& text) {
        QStringList list;
        for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            list << part.trimmed();
        return list;
    };
    const QStringList yNames = names(v);
    const QStringList aNames = names(a);
    TVmErrorGrouping g;
    for (const TVmErrorField& field : VmErrorFields()) {
        const QString name = QLatin1String(field.name);
        if (yNames.contains(name, Qt::CaseInsensitive))
            g.m_sections[Y] << name;
        else if (aNames.contains(name, Qt::CaseInsensitive))
            g.m_sections[Additional] << name;
        else
            g.m_sections[Hidden] << name;
    }
    return g;
}

QString TVmErrorGrouping::stored(TSection s) const
{
    QString text;
    for (const QString& name : m_sections[size_t(s)])
        text += name + QLatin1Char(';');
    return text;
}

int TVmErrorGrouping::sectionOf(const QString& field) const
{
    for (int s = 0; s < 3; ++s)
        if (m_sections[size_t(s)].contains(field))
            return s;
    return -1;
}

bool TVmErrorGrouping::top(const QString& field)
{
    const int s = sectionOf(field);
    if (s < 0 || (s == Y && m_sections[Y].indexOf(field) == 0))
        return false;
    m_sections[size_t(s)].removeOne(field);
    m_sections[Y].prepend(field);
    return true;
}

bool TVmErrorGrouping::up(const QString& field)
{
    const int s = sectionOf(field);
    if (s < 0)
        return false;
    QStringList& list = m_sections[size_t(s)];
    const qsizetype at = list.indexOf(field);
    if (at > 0) {
        list.move(at, at - 1);
        return true;
    }
    // The first field of the tree levels has no section above it: it stays.
    if (s == Y)
        return false;
    list.removeAt(at);
    m_sections[size_t(s - 1)].append(field);
    return true;
}

bool TVmErrorGrouping::down(const QString& field)
{
    const int s = sectionOf(field);
    if (s < 0)
        return false;
    QStringList& list = m_sections[size_t(s)];
    const qsizetype at = list.indexOf(field);
    if (at == list.size() - 1) {
        if (s == Hidden)
            return false;
        list.removeAt(at);
        m_sections[size_t(s + 1)].prepend(field);
        return true;
    }
    // One place further down: before the sibling two places on, or last.
    list.move(at, at + 1);
    return true;
}

bool TVmErrorGrouping::bottom(const QString& field)
{
    const int s = sectionOf(field);
    if (s < 0 || s == Hidden)
        return false;
    m_sections[size_t(s)].removeOne(field);
    m_sections[Hidden].append(field);
    return true;
}

bool TVmErrorGrouping::dropOnField(const QString& field, const QString& target)
{
    const int s = sectionOf(field);
    const int t = sectionOf(target);
    if (s < 0)
        return false;
    if (t < 0)
        return dropOnSection(field, Hidden);
    if (field == target)
        return false;
    QStringList& to = m_sections[size_t(t)];
    if (s == t && to.indexOf(field) + 1 == to.indexOf(target))
        return false;
    m_sections[size_t(s)].removeOne(field);
    to.insert(to.indexOf(target), field);
    return true;
}

bool TVmErrorGrouping::dropOnSection(const QString& field, TSection target)
{
    const int s = sectionOf(field);
    if (s < 0)
        return false;
    QStringList& to = m_sections[size_t(target)];
    if (s == target && to.last() == field)
        return false;
    m_sections[size_t(s)].removeOne(field);
    to.append(field);
    return true;
}

} // namespace zx

/*
 * Reads the unloading setting from XML into an element tree, gives access to its texts and id
 * lists, and writes the tree back. parse drops indentation, checks the root name and adds missing
 * elements, so the later calls work on a complete document. Reads and changes go straight to the
 * tree under m_root, and toXml writes whatever it holds at that moment. Two free functions serve
 * the text field and the period input beside it.
 */
#include "audit/formats/AuditUnloadSetting.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace zx {

namespace {

// The setting is a few lists of ids; anything far larger is not one.
constexpr qsizetype kAuditUnloadSettingMaxChars = 4 * 1024 * 1024;

void auditUnloadWrite(QXmlStreamWriter& w, const TXmlElement& e)
{
    w.writeStartElement(e.name);
    if (!e.text.isEmpty())
        w.writeCharacters(e.text);
    for (const TXmlElement& c : e.children)
        auditUnloadWrite(w, c);
    w.writeEndElement();
}

// The indentation between child elements is no content of their parent:
// kept, it would grow by a line at every save.
void auditUnloadDropLayout(TXmlElement& e)
{
    // A leaf keeps its text even when it is all blanks, because there the blanks may be the value
    // itself; only a parent's blank text counts as layout.
    if (e.children.empty())
        return;
    if (e.text.trimmed().isEmpty())
        e.text.clear();
    for (TXmlElement& c : e.children)
        auditUnloadDropLayout(c);
}

} // namespace

const QStringList& TAuditUnloadSetting::elementNames()
{
    static const QStringList names{
        QStringLiteral("unload"), QStringLiteral("folder"), QStringLiteral("file"), QStringLiteral("eva_ext"),
        QStringLiteral("calc_resettable_counters"), QStringLiteral("filter_by_reason"),
        QStringLiteral("filter_by_firm"), QStringLiteral("filter_by_subdivision"), QStringLiteral("filter_by_point"),
        QStringLiteral("reasons"), QStringLiteral("firms"), QStringLiteral("subdivisions"), QStringLiteral("points")};
    return names;
}

const QStringList& TAuditUnloadSetting::listNames()
{
    static const QStringList names{QStringLiteral("reasons"), QStringLiteral("firms"), QStringLiteral("subdivisions"),
                                   QStringLiteral("points")};
    return names;
}

const QStringList& TAuditUnloadSetting::filterNames()
{
    // Position i here goes with position i of listNames(): filter_by_firm and firms are both
    // second. Reordering one list means reordering the other.
    static const QStringList names{QStringLiteral("filter_by_reason"), QStringLiteral("filter_by_firm"),
                                   QStringLiteral("filter_by_subdivision"), QStringLiteral("filter_by_point")};
    return names;
}

TAuditUnloadSetting TAuditUnloadSetting::parse(const QString& xml)
{
    TAuditUnloadSetting s;
    // The size is checked before parsing, so an oversized text never gets as far as building a
    // tree.
    if (xml.size() > kAuditUnloadSettingMaxChars)
        throw Error(Translate(QStringLiteral("Настройка выгрузки файлов аудита слишком велика.")));
    if (!xml.trimmed().isEmpty()) {
        s.m_root = TXmlElement::parse(xml);
        auditUnloadDropLayout(s.m_root);
        if (s.m_root.name != QLatin1String("root"))
            throw Error(TranslateFmt(QStringLiteral("Неверный корневой элемент настройки выгрузки файлов аудита: %."),
                                     {s.m_root.name.left(100)}));
    }
    // Elements already present stay where they are and missing ones are appended to the root.
    // Blank input therefore ends as a root holding all thirteen names.
    for (const QString& name : elementNames())
        s.element(name);
    return s;
}

QString TAuditUnloadSetting::toXml() const
{
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    auditUnloadWrite(w, m_root);
    w.writeEndDocument();
    return out;
}

TXmlElement& TAuditUnloadSetting::element(const QString& name)
{
    if (TXmlElement* e = m_root.child(name))
        return *e;
    return m_root.addChild(name);
}

QString TAuditUnloadSetting::text(const QString& element) const
{
    return m_root.childText(element);
}

void TAuditUnloadSetting::setText(const QString& name, const QString& value)
{
    element(name).text = value;
}

QList<int> TAuditUnloadSetting::ids(const QString& list) const
{
    QList<int> out;
    const TXmlElement* e = m_root.child(list);
    if (!e)
        return out;
    for (const TXmlElement& c : e->children) {
        if (c.name.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
            continue;
        // Blanks around the number are accepted, so " 7 " gives 7. Text that is no integer, or one
        // too large for an int, is skipped without an error; duplicates are kept in document
        // order.
        bool ok = false;
        const int id = c.text.trimmed().toInt(&ok);
        if (ok)
            out << id;
    }
    return out;
}

void TAuditUnloadSetting::setIds(const QString& list, const QList<int>& ids)
{
    TXmlElement& e = element(list);
    // The new ids replace the whole content of the list, so {3, 5} leaves exactly two id children,
    // and an empty list leaves the element itself in place.
    e.children.clear();
    e.text.clear();
    for (const int id : ids)
        e.addChild(QStringLiteral("id"), QString::number(id));
}

QString InsertAuditTag(const QString& text, int selectionStart, int selectionLength, const QString& tag, int* caret)
{
    // The start is clamped first so that the upper bound for the length cannot be negative. For
    // "abcdef" with start 2, length 2 and tag "#X#" the result is "ab#X#ef" and the caret is 5; a
    // start of -1 counts as 0.
    const int start = std::clamp(selectionStart, 0, int(text.size()));
    const int length = std::clamp(selectionLength, 0, int(text.size()) - start);
    if (caret)
        *caret = start + int(tag.size());
    return text.left(start) + tag + text.mid(start + length);
}

QDateTime AuditUnloadPeriodEnd(const QDateTime& value, bool textHasTime)
{
    if (textHasTime)
        return value;
    // Going to the next midnight and back one second drops any time in the value: the 31st of a
    // month goes to the 1st at 00:00 and returns as the 31st at 23:59:59.
    return QDateTime(value.date().addDays(1), QTime(0, 0)).addSecs(-1);
}

} // namespace zx

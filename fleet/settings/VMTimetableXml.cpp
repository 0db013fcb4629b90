/*
 * Holds a timetable as a DOM document and converts its "eva" and "saeco" sections to and from
 * plain structures. read() parses the text and adds absent sections, the getters copy a section
 * out, the setters rebuild one from scratch, and text() serialises the result. The document member
 * is the shared state, so other elements under the root survive a change of either section. Eva
 * program names are translated between the stored code and a "List " label, while saeco names pass
 * through unchanged.
 */
#include "fleet/settings/VMTimetableXml.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QTextStream>

namespace zx {

namespace {

// Finds the named child or appends an empty one. QDomElement is a handle to a shared node, so the
// append reaches the real tree although parent is passed by value.
QDomElement vmTimetableChild(QDomDocument& doc, QDomElement parent, const QString& name)
{
    QDomElement e = parent.firstChildElement(name);
    if (e.isNull()) {
        e = doc.createElement(name);
        parent.appendChild(e);
    }
    return e;
}

void vmTimetableAppendText(QDomDocument& doc, QDomElement& parent, const QString& name, const QString& text)
{
    QDomElement e = doc.createElement(name);
    // Empty text gives an element without a text node, which reads back as an empty string.
    if (!text.isEmpty())
        e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
}

} // namespace

void TVMTimetableXml::read(const QString& text)
{
    QDomDocument doc;
    // Blank text is not well-formed XML and would fail to parse, so a new timetable starts from a
    // bare root.
    const QString source = text.trimmed().isEmpty() ? QStringLiteral("<root/>") : text;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(source, &message, &line, &column))
        throw Error(TranslateFmt(QStringLiteral("Ошибка чтения расписания: % (строка %, позиция %)."),
                                 {message, line, column}));
    // Taken over only after a successful parse, so a failed read leaves the previous document in
    // place.
    m_doc = doc;
    QDomElement root = m_doc.documentElement();
    for (const char* name : {"eva", "saeco"}) {
        QDomElement s = vmTimetableChild(m_doc, root, QString::fromLatin1(name));
        for (const char* child : {"startup_prg", "button_prg", "check_period"})
            vmTimetableChild(m_doc, s, QString::fromLatin1(child));
    }
}

QDomElement TVMTimetableXml::section(const char* name) const
{
    return m_doc.documentElement().firstChildElement(QString::fromLatin1(name));
}

TVMTimetableSection TVMTimetableXml::readSection(const char* name, bool eva) const
{
    TVMTimetableSection r;
    const QDomElement s = section(name);
    r.startupPrg = s.firstChildElement(QStringLiteral("startup_prg")).text();
    r.buttonPrg = s.firstChildElement(QStringLiteral("button_prg")).text();
    r.checkPeriod = s.firstChildElement(QStringLiteral("check_period")).text();
    // Rows keep their document order. The tag matches in any letter case, but the "name" and
    // "hhmm" lookups inside it are case-sensitive.
    for (QDomElement e = s.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName().compare(QLatin1String("prg"), Qt::CaseInsensitive) != 0)
            continue;
        const QString prg = e.firstChildElement(QStringLiteral("name")).text();
        // For eva a stored "1" is shown as "List 1", which evaProgramCode() turns back into "1" on
        // writing.
        r.rows.append({eva ? QStringLiteral("List ") + prg : prg, e.firstChildElement(QStringLiteral("hhmm")).text()});
    }
    return r;
}

TVMTimetableSection TVMTimetableXml::eva() const
{
    return readSection("eva", true);
}

TVMTimetableSection TVMTimetableXml::saeco() const
{
    return readSection("saeco", false);
}

QString TVMTimetableXml::evaProgramCode(const QString& prgName)
{
    if (prgName.compare(QLatin1String("List 1"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    if (prgName.compare(QLatin1String("List 2"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("2");
    // Only two lists have a code: a stored "3" is read as "List 3", but writing that row back
    // raises here.
    throw Error(QStringLiteral("Unknown program \"") + prgName + QStringLiteral("\"."));
}

void TVMTimetableXml::writeSection(const char* name, const TVMTimetableSection& s, const QList<QString>& codes)
{
    // Lets a setter work before any read(), by creating the empty skeleton first.
    if (m_doc.isNull())
        read(QString());
    QDomElement root = m_doc.documentElement();
    QDomElement sec = vmTimetableChild(m_doc, root, QString::fromLatin1(name));
    // Removes every child, old rows included, so that the rows written below replace the previous
    // ones and do not add to them.
    while (!sec.firstChild().isNull())
        sec.removeChild(sec.firstChild());
    vmTimetableAppendText(m_doc, sec, QStringLiteral("startup_prg"), s.startupPrg);
    vmTimetableAppendText(m_doc, sec, QStringLiteral("button_prg"), s.buttonPrg);
    vmTimetableAppendText(m_doc, sec, QStringLiteral("check_period"), s.checkPeriod);
    for (int i = 0; i < s.rows.size(); ++i) {
        QDomElement prg = m_doc.createElement(QStringLiteral("prg"));
        // codes runs parallel to s.rows and must be at least as long; both setters build one code
        // for each row.
        vmTimetableAppendText(m_doc, prg, QStringLiteral("name"), codes[i]);
        vmTimetableAppendText(m_doc, prg, QStringLiteral("hhmm"), s.rows[i].hhmm);
        sec.appendChild(prg);
    }
}

void TVMTimetableXml::setEva(const TVMTimetableSection& s)
{
    // All names are converted before writeSection() clears anything, so an unknown program raises
    // with the document unchanged.
    QList<QString> codes;
    for (const TVMTimetableRow& r : s.rows)
        codes << evaProgramCode(r.prgName);
    writeSection("eva", s, codes);
}

void TVMTimetableXml::setSaeco(const TVMTimetableSection& s)
{
    QList<QString> codes;
    for (const TVMTimetableRow& r : s.rows)
        codes << r.prgName;
    writeSection("saeco", s, codes);
}

QString TVMTimetableXml::text() const
{
    if (m_doc.isNull())
        return QStringLiteral("<root/>");
    QString out;
    QTextStream ts(&out);
    // Saving from the root element leaves out an XML declaration or anything else outside it, and
    // the indent of -1 adds no whitespace between elements.
    m_doc.documentElement().save(ts, -1);
    return out;
}

} // namespace zx

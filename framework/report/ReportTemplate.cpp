/*
 * Turns the XML body of a report template into a TReportTemplate and back. ReadReportTemplate
 * checks the body's size and hands it to a TTemplateReader, which walks the tokens once,
 * descending from report to page, band and text, and raises an Error at the first thing it does
 * not expect. WriteReportTemplate produces the same elements and leaves out optional attributes
 * whose absence the reader takes for the same value. The two must therefore change together: a new
 * element or attribute needs both sides, and a default changed in one alters what saved templates
 * mean.
 */
#include "framework/report/ReportTemplate.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QLocale>

#include <cmath>

namespace zx {

namespace {

// Pairs a band kind with its spelling in the XML.
struct TBandKindName {
    TReportBandKind kind;
    const char* name;
};

// Searched by name when reading and by kind when writing. A kind without an entry here would be
// written with an empty name, which readBand refuses; renaming an entry makes templates saved with
// the old name unreadable.
constexpr TBandKindName kBandKinds[] = {
    {TReportBandKind::ReportTitle, "reportTitle"}, {TReportBandKind::PageHeader, "pageHeader"},
    {TReportBandKind::Header, "header"},           {TReportBandKind::MasterData, "masterData"},
    {TReportBandKind::Footer, "footer"},           {TReportBandKind::ReportSummary, "reportSummary"},
    {TReportBandKind::PageFooter, "pageFooter"},   {TReportBandKind::GroupHeader, "groupHeader"},
    {TReportBandKind::Child, "child"},             {TReportBandKind::DetailData, "detailData"},
};

// The index is the numeric value of TReportAlign in both directions, so the order must follow that
// enumeration.
constexpr const char* kAlignNames[] = {"left", "center", "right"};

// Walks the body with the checks a body from outside needs; every failure
// ends in one message that names the line.
class TTemplateReader {
public:
    explicit TTemplateReader(const QString& body) : m_xml(body) {}

    // Each branch below has to consume its element up to the end tag, because the loop takes the
    // next start tag it meets for a child of report. A reader serves for one call, as the XML
    // stream and the counters are used up by it.
    TReportTemplate read()
    {
        TReportTemplate report;
        if (!nextElement())
            fail(Translate(QStringLiteral("нет элемента report")));
        if (m_xml.name() != u"report")
            fail(TranslateFmt(QStringLiteral("ожидался элемент report, а не %"), {m_xml.name().toString()}));
        // With report open the depth is 1; its end tag brings it to 0, which ends the loop.
        while (nextChildOf(1)) {
            const auto name = m_xml.name();
            if (name == u"variable") {
                TReportVariableDef v;
                // Attributes belong to the current start tag, so they are read before skipElement
                // moves on.
                v.name = nameAttr();
                v.expression = attr(QLatin1StringView("expression"));
                skipElement();
                report.variables.push_back(v);
            } else if (name == u"database") {
                TReportDatabaseDef d;
                d.name = nameAttr();
                // A missing host or port keeps the default of TReportDatabaseDef; one present but
                // empty replaces it.
                d.host = attr(QLatin1StringView("host"), d.host);
                d.port = attr(QLatin1StringView("port"), d.port);
                d.login = attr(QLatin1StringView("login"));
                skipElement();
                report.databases.push_back(d);
            } else if (name == u"query") {
                report.queries.push_back(readQuery());
            } else if (name == u"page") {
                report.pages.push_back(readPage());
            } else {
                unknown();
            }
        }
        // Reads on to the end of the body, so that broken markup or extra content after report is
        // refused instead of ignored.
        finish();
        return report;
    }

private:
    // Not returning is part of the contract: callers such as flag and the switch in nextToken have
    // no return or break after it. The line reported is where the stream stands now, which may be
    // past the start of the offending element.
    [[noreturn]] void fail(const QString& why)
    {
        throw Error(TranslateFmt(QStringLiteral("Шаблон печатной формы повреждён: % (строка %)."),
                                 {why, qint64(m_xml.lineNumber())}));
    }

    [[noreturn]] void unknown()
    {
        fail(TranslateFmt(QStringLiteral("неизвестный элемент %"), {m_xml.name().toString()}));
    }

    // The next token that matters; DTDs and entity references are refused,
    // since their expansion is how a small body grows without bound.
    QXmlStreamReader::TokenType nextToken()
    {
        for (;;) {
            // The error state is checked before the token is used, and a body cut short gets its
            // own message apart from other faults of the markup.
            const auto token = m_xml.readNext();
            if (m_xml.hasError()) {
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    fail(Translate(QStringLiteral("неожиданный конец текста")));
                fail(TranslateFmt(QStringLiteral("нарушена разметка XML (%)"), {m_xml.errorString()}));
            }
            switch (token) {
            case QXmlStreamReader::DTD:
                fail(Translate(QStringLiteral("объявления DTD не допускаются")));
            case QXmlStreamReader::EntityReference:
                fail(Translate(QStringLiteral("ссылки на сущности не допускаются")));
            case QXmlStreamReader::StartElement:
                // Counts start tags over the whole body and is never lowered, while the depth
                // falls again with each end tag. Reaching either limit exactly is still accepted.
                if (++m_elements > kMaxReportElements)
                    fail(Translate(QStringLiteral("слишком много элементов")));
                if (++m_depth > kMaxReportXmlDepth)
                    fail(Translate(QStringLiteral("слишком глубокая вложенность")));
                return token;
            case QXmlStreamReader::EndElement:
                // Lowered before the token is returned, so callers see an element's own end as a
                // depth below the one they noted. For a text element at depth 4 (report, page,
                // band, text) the end tag arrives with depth 3.
                --m_depth;
                return token;
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::Characters:
                return token;
            // Comments, processing instructions and the XML declaration are passed over, so they
            // may stand anywhere between the elements.
            default:
                continue;
            }
        }
    }

    // Finds the root element; the levels below it use nextChildOf, which also knows where to stop.
    bool nextElement()
    {
        for (;;) {
            const auto token = nextToken();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndDocument || m_xml.atEnd())
                return false;
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(Translate(QStringLiteral("текст вне элементов")));
        }
    }

    // The next child element of the element open at the given depth; false
    // at that element's end.
    bool nextChildOf(int depth)
    {
        // Expects the previous child to have been read to its end tag. White space between
        // elements is the indentation of the writer and is dropped; other text is refused, so a
        // value typed in the wrong place is not lost silently.
        for (;;) {
            const auto token = nextToken();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement && m_depth < depth)
                return false;
            if (token == QXmlStreamReader::EndDocument || m_xml.atEnd())
                fail(Translate(QStringLiteral("неожиданный конец текста")));
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(TranslateFmt(QStringLiteral("лишний текст в элементе %"), {m_xml.name().toString()}));
        }
    }

    // Leaves the current element, refusing anything inside it.
    void skipElement()
    {
        // Noted while the element is still open. An element written as a single empty tag also
        // yields a start and an end token, so both forms end here alike.
        const int depth = m_depth;
        if (nextChildOf(depth))
            unknown();
    }

    // The text content of the current element (no child elements).
    QString elementText()
    {
        // White space counts as content here, unlike in nextChildOf, since it may matter in SQL
        // and in printed texts.
        const int depth = m_depth;
        QString text;
        for (;;) {
            const auto token = nextToken();
            if (token == QXmlStreamReader::Characters) {
                // The text can arrive in several pieces, for example around a comment or a CDATA
                // section, so it is gathered until the end tag. An element without content gives
                // an empty string.
                text += m_xml.text();
                if (text.size() > kMaxReportBodyChars)
                    fail(Translate(QStringLiteral("слишком длинный текст")));
            } else if (token == QXmlStreamReader::EndElement && m_depth < depth) {
                return text;
            } else if (token == QXmlStreamReader::StartElement) {
                unknown();
            } else {
                fail(Translate(QStringLiteral("неожиданный конец текста")));
            }
        }
    }

    // The default stands in for a missing attribute; an empty one is returned as empty.
    QString attr(QLatin1StringView name, const QString& def = QString()) const
    {
        const auto attributes = m_xml.attributes();
        return attributes.hasAttribute(name) ? attributes.value(name).toString() : def;
    }

    // A name of white space alone counts as missing, but an accepted name is returned untrimmed.
    QString nameAttr()
    {
        const QString name = attr(QLatin1StringView("name"));
        if (name.trimmed().isEmpty())
            fail(TranslateFmt(QStringLiteral("у элемента % нет имени"), {m_xml.name().toString()}));
        return name;
    }

    // Both bounds are allowed values. The default is returned without a range check, so it is up
    // to the caller to pass one that fits.
    double number(QLatin1StringView name, double def, double min, double max)
    {
        const auto attributes = m_xml.attributes();
        if (!attributes.hasAttribute(name))
            return def;
        bool ok = false;
        const double v = attributes.value(name).toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < min || v > max)
            fail(TranslateFmt(QStringLiteral("недопустимое значение %=\"%\""),
                              {QString(name), attributes.value(name).toString()}));
        return v;
    }

    // An empty attribute counts as missing here, unlike in attr. The words are matched exactly, so
    // "True" is refused.
    bool flag(QLatin1StringView name, bool def)
    {
        const QString v = attr(name);
        if (v.isEmpty())
            return def;
        if (v == u"1" || v == u"true")
            return true;
        if (v == u"0" || v == u"false")
            return false;
        fail(TranslateFmt(QStringLiteral("недопустимое значение %=\"%\""), {QString(name), v}));
    }

    TReportQueryDef readQuery()
    {
        TReportQueryDef q;
        q.name = nameAttr();
        q.database = attr(QLatin1StringView("database"));
        q.masterSource = attr(QLatin1StringView("masterSource"));
        q.masterFields = attr(QLatin1StringView("masterFields"));
        q.detailFields = attr(QLatin1StringView("detailFields"));
        // The query's own depth, 2 under report; the loop ends when its end tag lowers the depth
        // to 1.
        const int depth = m_depth;
        while (nextChildOf(depth)) {
            if (m_xml.name() == u"sql") {
                // If sql is given twice, the last one stands.
                q.sql = elementText();
            } else if (m_xml.name() == u"param") {
                TReportParamDef p;
                p.name = nameAttr();
                // A fraction is cut off, so "4.7" gives 4; a missing type gives 0. The value is
                // kept as a plain number and its meaning is not checked here.
                p.dataType = int(number(QLatin1StringView("type"), 0, 0, 255));
                p.expression = attr(QLatin1StringView("expression"));
                skipElement();
                // Parameters keep the order of the body, which carries meaning for queries whose
                // "?" markers are matched by position.
                q.params.push_back(p);
            } else {
                unknown();
            }
        }
        return q;
    }

    TReportPage readPage()
    {
        TReportPage page;
        page.name = nameAttr();
        // The page as constructed supplies the defaults, so a template needs to name just the
        // measures that differ.
        page.width = number(QLatin1StringView("width"), page.width, 10, kMaxReportLength);
        page.height = number(QLatin1StringView("height"), page.height, 10, kMaxReportLength);
        page.leftMargin = number(QLatin1StringView("left"), page.leftMargin, 0, kMaxReportLength);
        page.topMargin = number(QLatin1StringView("top"), page.topMargin, 0, kMaxReportLength);
        page.rightMargin = number(QLatin1StringView("right"), page.rightMargin, 0, kMaxReportLength);
        page.bottomMargin = number(QLatin1StringView("bottom"), page.bottomMargin, 0, kMaxReportLength);
        // Checked once all six measures are known, since any of them may come from a default. Some
        // area has to remain: margins of 100 and 110 on a width of 210 leave nothing and are
        // refused.
        if (page.leftMargin + page.rightMargin >= page.width || page.topMargin + page.bottomMargin >= page.height)
            fail(Translate(QStringLiteral("поля страницы больше самой страницы")));
        const int depth = m_depth;
        while (nextChildOf(depth)) {
            if (m_xml.name() != u"band")
                unknown();
            // readBand returns after the band's end tag, which puts the depth back to the page's
            // own, as the loop condition needs.
            page.bands.push_back(readBand());
        }
        return page;
    }

    TReportBand readBand()
    {
        TReportBand band;
        band.name = nameAttr();
        const QString kind = attr(QLatin1StringView("kind"));
        bool known = false;
        // The names in the table differ from one another, so at most one entry matches. The
        // comparison is case-sensitive, and a missing kind fails like an unknown one.
        for (const auto& k : kBandKinds) {
            if (kind == QLatin1String(k.name)) {
                band.kind = k.kind;
                known = true;
            }
        }
        if (!known)
            fail(TranslateFmt(QStringLiteral("неизвестный вид полосы \"%\""), {kind}));
        // A height of 0 is allowed, unlike for pages, which start at 10.
        band.height = number(QLatin1StringView("height"), band.height, 0, kMaxReportLength);
        band.dataSet = attr(QLatin1StringView("dataset"));
        band.condition = attr(QLatin1StringView("condition"));
        band.groupBy = attr(QLatin1StringView("groupby"));
        band.startNewPage = flag(QLatin1StringView("newpage"), false);
        band.masterField = attr(QLatin1StringView("masterfield"));
        band.detailField = attr(QLatin1StringView("detailfield"));
        const int depth = m_depth;
        while (nextChildOf(depth)) {
            if (m_xml.name() != u"text")
                unknown();
            TReportText t;
            t.name = nameAttr();
            // An object may begin left of or above its band, so positions can be negative, whereas
            // sizes cannot.
            t.left = number(QLatin1StringView("left"), t.left, -kMaxReportLength, kMaxReportLength);
            t.top = number(QLatin1StringView("top"), t.top, -kMaxReportLength, kMaxReportLength);
            t.width = number(QLatin1StringView("width"), t.width, 0, kMaxReportLength);
            t.height = number(QLatin1StringView("height"), t.height, 0, kMaxReportLength);
            t.font.family = attr(QLatin1StringView("font"), t.font.family);
            t.font.size = number(QLatin1StringView("size"), t.font.size, 1, 200);
            t.font.bold = flag(QLatin1StringView("bold"), false);
            t.font.italic = flag(QLatin1StringView("italic"), false);
            t.frame = flag(QLatin1StringView("frame"), false);
            // Wrapping is on unless switched off, the opposite of the other flags; the writer
            // relies on this and writes wrap when it is off.
            t.wordWrap = flag(QLatin1StringView("wrap"), true);
            const QString align = attr(QLatin1StringView("align"), QStringLiteral("left"));
            bool alignKnown = false;
            for (int i = 0; i < 3; ++i) {
                if (align == QLatin1String(kAlignNames[i])) {
                    // The position in kAlignNames is the enumeration value: "right" is found at 2
                    // and becomes TReportAlign(2).
                    t.align = TReportAlign(i);
                    alignKnown = true;
                }
            }
            if (!alignKnown)
                fail(TranslateFmt(QStringLiteral("недопустимое значение %=\"%\""), {QStringLiteral("align"), align}));
            // Has to come last, as it moves the stream to the end tag and the attributes are gone
            // after that.
            t.text = elementText();
            band.objects.push_back(t);
        }
        return band;
    }

    void finish()
    {
        // Entered just after the end tag of report. White space and comments may follow; a second
        // element or loose text is refused.
        for (;;) {
            const auto token = nextToken();
            if (token == QXmlStreamReader::EndDocument || m_xml.atEnd())
                return;
            if (token == QXmlStreamReader::StartElement)
                fail(Translate(QStringLiteral("лишний элемент после report")));
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(Translate(QStringLiteral("текст вне элементов")));
        }
    }

    QXmlStreamReader m_xml;
    // Number of elements open now, kept by nextToken alone. The loops compare it with a depth
    // noted earlier, so changing it elsewhere would make them stop too early or too late.
    int m_depth = 0;
    // Start tags seen so far in the whole body.
    int m_elements = 0;
};

// Readers turn a CR LF of element text into LF; the CR is written as a
// character reference so that SQL and texts come back as they were.
void writeText(QXmlStreamWriter& w, const QString& text)
{
    // For "a", CR, LF, "b" the parts are "a" and LF with "b", written as a, the reference, then
    // the rest. Each gap between two parts stands for one CR, so empty parts at the ends or
    // between two CRs still give the right number of references.
    const QStringList parts = text.split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            w.writeEntityReference(QStringLiteral("#xd"));
        if (!parts[i].isEmpty())
            w.writeCharacters(parts[i]);
    }
}

// The shortest digits that read back as the very same double: 0.1 is written as "0.1", not with 17
// digits. Saving a template again and again therefore does not shift its measures. The decimal
// point does not depend on the locale, which suits number.
QString lengthText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// A page is present from the start, with the default measures of TReportPage and no bands.
TReportTemplate TReportTemplate::emptyPage()
{
    TReportTemplate report;
    report.pages.push_back(TReportPage());
    return report;
}

// Gives a null string for a kind that is not in the table.
QString ReportBandKindName(TReportBandKind kind)
{
    for (const auto& k : kBandKinds) {
        if (k.kind == kind)
            return QLatin1String(k.name);
    }
    return QString();
}

// Both checks run before any parsing, so an empty body gets a clear message of its own and an
// oversized one costs no work. The size is counted in QString units, not in bytes.
TReportTemplate ReadReportTemplate(const QString& body)
{
    if (body.trimmed().isEmpty())
        throw Error(Translate(QStringLiteral("Шаблон печатной формы пуст.")));
    if (body.size() > kMaxReportBodyChars)
        throw Error(Translate(QStringLiteral("Шаблон печатной формы слишком велик.")));
    return TTemplateReader(body).read();
}

// Values are written as they are, without the reader's checks: a template with a blank name or a
// measure outside the reader's range is saved but cannot be read back, so the caller has to keep
// to those limits.
QString WriteReportTemplate(const TReportTemplate& report)
{
    QString out;
    // The writer appends to out through this pointer, so out must outlive it.
    QXmlStreamWriter w(&out);
    // The indentation lands between elements, where nextChildOf skips it.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    // The reader does not look at this attribute, so a new number alone changes nothing in how a
    // body is read.
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    for (const auto& v : report.variables) {
        w.writeEmptyElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), v.name);
        w.writeAttribute(QStringLiteral("expression"), v.expression);
    }
    for (const auto& d : report.databases) {
        w.writeEmptyElement(QStringLiteral("database"));
        w.writeAttribute(QStringLiteral("name"), d.name);
        w.writeAttribute(QStringLiteral("host"), d.host);
        w.writeAttribute(QStringLiteral("port"), d.port);
        w.writeAttribute(QStringLiteral("login"), d.login);
    }
    for (const auto& q : report.queries) {
        w.writeStartElement(QStringLiteral("query"));
        w.writeAttribute(QStringLiteral("name"), q.name);
        // Empty links are left out; attr returns an empty string for a missing attribute, so they
        // come back the same.
        if (!q.database.isEmpty())
            w.writeAttribute(QStringLiteral("database"), q.database);
        if (!q.masterSource.isEmpty())
            w.writeAttribute(QStringLiteral("masterSource"), q.masterSource);
        if (!q.masterFields.isEmpty())
            w.writeAttribute(QStringLiteral("masterFields"), q.masterFields);
        if (!q.detailFields.isEmpty())
            w.writeAttribute(QStringLiteral("detailFields"), q.detailFields);
        // Written even when the SQL is empty, and through writeText, because an ordinary CR would
        // not survive reading.
        w.writeStartElement(QStringLiteral("sql"));
        writeText(w, q.sql);
        w.writeEndElement();
        for (const auto& p : q.params) {
            w.writeEmptyElement(QStringLiteral("param"));
            w.writeAttribute(QStringLiteral("name"), p.name);
            // Written as a whole number; the reader takes 0 to 255.
            w.writeAttribute(QStringLiteral("type"), QString::number(p.dataType));
            w.writeAttribute(QStringLiteral("expression"), p.expression);
        }
        w.writeEndElement();
    }
    for (const auto& page : report.pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("name"), page.name);
        w.writeAttribute(QStringLiteral("width"), lengthText(page.width));
        w.writeAttribute(QStringLiteral("height"), lengthText(page.height));
        w.writeAttribute(QStringLiteral("left"), lengthText(page.leftMargin));
        w.writeAttribute(QStringLiteral("top"), lengthText(page.topMargin));
        w.writeAttribute(QStringLiteral("right"), lengthText(page.rightMargin));
        w.writeAttribute(QStringLiteral("bottom"), lengthText(page.bottomMargin));
        for (const auto& band : page.bands) {
            w.writeStartElement(QStringLiteral("band"));
            // readBand refuses an empty kind, so each kind used in a report needs its entry in
            // kBandKinds.
            w.writeAttribute(QStringLiteral("kind"), ReportBandKindName(band.kind));
            w.writeAttribute(QStringLiteral("name"), band.name);
            w.writeAttribute(QStringLiteral("height"), lengthText(band.height));
            if (!band.dataSet.isEmpty())
                w.writeAttribute(QStringLiteral("dataset"), band.dataSet);
            if (!band.condition.isEmpty())
                w.writeAttribute(QStringLiteral("condition"), band.condition);
            if (!band.groupBy.isEmpty())
                w.writeAttribute(QStringLiteral("groupby"), band.groupBy);
            if (band.startNewPage)
                w.writeAttribute(QStringLiteral("newpage"), QStringLiteral("1"));
            if (!band.masterField.isEmpty())
                w.writeAttribute(QStringLiteral("masterfield"), band.masterField);
            if (!band.detailField.isEmpty())
                w.writeAttribute(QStringLiteral("detailfield"), band.detailField);
            // The order of the objects is kept, and with it the order in which they return from
            // readBand.
            for (const auto& t : band.objects) {
                w.writeStartElement(QStringLiteral("text"));
                w.writeAttribute(QStringLiteral("name"), t.name);
                w.writeAttribute(QStringLiteral("left"), lengthText(t.left));
                w.writeAttribute(QStringLiteral("top"), lengthText(t.top));
                w.writeAttribute(QStringLiteral("width"), lengthText(t.width));
                w.writeAttribute(QStringLiteral("height"), lengthText(t.height));
                w.writeAttribute(QStringLiteral("font"), t.font.family);
                w.writeAttribute(QStringLiteral("size"), lengthText(t.font.size));
                // From here on just what differs from the reader's defaults is written: bold,
                // italic and frame when on, align when not left, wrap when off.
                if (t.font.bold)
                    w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
                if (t.font.italic)
                    w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
                if (t.align != TReportAlign::Left)
                    w.writeAttribute(QStringLiteral("align"), QLatin1String(kAlignNames[int(t.align)]));
                if (t.frame)
                    w.writeAttribute(QStringLiteral("frame"), QStringLiteral("1"));
                if (!t.wordWrap)
                    w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("0"));
                // Attributes can be added only until the first content of an element, so the text
                // follows all of them.
                writeText(w, t.text);
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Shorthand for building a template in code. What it does not take, such as the font family,
// italic and word wrap, keeps the defaults of TReportText. Nothing is checked against the reader's
// ranges.
TReportText ReportText(const QString& name, double left, double top, double width, double height,
                       const QString& text, double size, bool bold, bool frame, TReportAlign align)
{
    TReportText t;
    t.name = name;
    t.left = left;
    t.top = top;
    t.width = width;
    t.height = height;
    t.text = text;
    t.font.size = size;
    t.font.bold = bold;
    t.frame = frame;
    t.align = align;
    return t;
}

} // namespace zx

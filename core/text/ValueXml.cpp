#include "core/text/ValueXml.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QChar>
#include <QStringView>

#include <vector>

namespace zx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void appendHexByte(QString& out, unsigned byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1String("&#x");
    out += QLatin1Char(digits[(byte >> 4) & 0xF]);
    out += QLatin1Char(digits[byte & 0xF]);
    out += u';';
}

void writeElement(QString& out, const TXmlElement& e, int level)
{
    const QString indent(level * 2, u' ');
    const QString name = e.name.isEmpty() ? QStringLiteral("root") : e.name;
    out += indent;
    out += u'<';
    out += name;
    if (e.text.isEmpty() && e.children.empty()) {
        out += QLatin1String("/>");
        out += kCrLf;
        return;
    }
    out += u'>';
    out += TValueXml::encodeText(e.text);
    if (!e.children.empty()) {
        out += kCrLf;
        for (const TXmlElement& c : e.children)
            writeElement(out, c, level + 1);
        out += indent;
    }
    out += QLatin1String("</");
    out += name;
    out += u'>';
    out += kCrLf;
}

[[noreturn]] void fail(const QString& what)
{
    throw Error(QStringLiteral("Invalid XML: %1 (TValueXml.read).").arg(what));
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'-' || c == u'.';
}

class Reader {
public:
    explicit Reader(const QString& text) : m_s(text) {}

    TXmlElement run()
    {
        TXmlElement root;
        bool haveRoot = false;
        std::vector<TXmlElement*> open;
        if (m_p < m_s.size() && m_s.at(m_p) == QChar(0xFEFF))
            ++m_p;
        while (m_p < m_s.size()) {
            const QChar c = m_s.at(m_p);
            if (c != u'<') {
                const qsizetype start = m_p;
                QString text = readText();
                if (open.empty()) {
                    if (!text.trimmed().isEmpty())
                        fail(QStringLiteral("text outside the root element at %1").arg(start));
                } else {
                    open.back()->text += text;
                }
                continue;
            }
            if (startsWith(u"<?")) {
                skipPast(u"?>", QStringLiteral("processing instruction"));
            } else if (startsWith(u"<!--")) {
                skipPast(u"-->", QStringLiteral("comment"));
            } else if (startsWith(u"<![CDATA[")) {
                if (open.empty())
                    fail(QStringLiteral("CDATA outside the root element"));
                m_p += 9;
                const qsizetype end = m_s.indexOf(QLatin1String("]]>"), m_p);
                if (end < 0)
                    fail(QStringLiteral("unterminated CDATA section"));
                open.back()->text += m_s.mid(m_p, end - m_p);
                m_p = end + 3;
            } else if (startsWith(u"<!")) {
                // A DTD may declare entities that expand without bound; the
                // documents we keep never have one.
                fail(QStringLiteral("a DTD is not accepted"));
            } else if (startsWith(u"</")) {
                m_p += 2;
                const QString name = readName();
                skipBlanks();
                expect(u'>');
                if (open.empty() || open.back()->name != name)
                    fail(QStringLiteral("unexpected end tag \"%1\"").arg(name));
                finish(*open.back());
                open.pop_back();
            } else {
                ++m_p;
                const QString name = readName();
                const bool empty = skipAttributes();
                TXmlElement* element;
                if (open.empty()) {
                    if (haveRoot)
                        fail(QStringLiteral("more than one root element"));
                    haveRoot = true;
                    root.name = name;
                    element = &root;
                } else {
                    if (int(open.size()) >= TValueXml::kMaxDepth)
                        fail(QStringLiteral("elements nested too deeply"));
                    // The parent's child vector does not grow again while this
                    // child is open, so the pointer stays valid.
                    element = &open.back()->addChild(name);
                }
                if (!empty)
                    open.push_back(element);
            }
        }
        if (!open.empty())
            fail(QStringLiteral("element \"%1\" is not closed").arg(open.back()->name));
        if (!haveRoot)
            fail(QStringLiteral("no root element"));
        return root;
    }

private:
    bool startsWith(QStringView prefix) const { return QStringView(m_s).mid(m_p).startsWith(prefix); }

    void skipPast(QStringView terminator, const QString& what)
    {
        const qsizetype end = m_s.indexOf(terminator, m_p + 1);
        if (end < 0)
            fail(QStringLiteral("unterminated %1").arg(what));
        m_p = end + terminator.size();
    }

    void skipBlanks()
    {
        while (m_p < m_s.size() && m_s.at(m_p).isSpace())
            ++m_p;
    }

    void expect(QChar c)
    {
        if (m_p >= m_s.size() || m_s.at(m_p) != c)
            fail(QStringLiteral("\"%1\" expected at %2").arg(c).arg(m_p));
        ++m_p;
    }

    QString readName()
    {
        const qsizetype start = m_p;
        if (m_p >= m_s.size() || !isNameStart(m_s.at(m_p)))
            fail(QStringLiteral("a name expected at %1").arg(m_p));
        while (m_p < m_s.size() && isNameChar(m_s.at(m_p)))
            ++m_p;
        return m_s.mid(start, m_p - start);
    }

    // Attributes are not kept; true for an empty-element tag.
    bool skipAttributes()
    {
        for (;;) {
            skipBlanks();
            if (m_p >= m_s.size())
                fail(QStringLiteral("unterminated tag"));
            const QChar c = m_s.at(m_p);
            if (c == u'>') {
                ++m_p;
                return false;
            }
            if (c == u'/') {
                ++m_p;
                expect(u'>');
                return true;
            }
            readName();
            skipBlanks();
            expect(u'=');
            skipBlanks();
            if (m_p >= m_s.size() || (m_s.at(m_p) != u'"' && m_s.at(m_p) != u'\''))
                fail(QStringLiteral("a quoted attribute value expected at %1").arg(m_p));
            const QChar quote = m_s.at(m_p);
            const qsizetype end = m_s.indexOf(quote, m_p + 1);
            if (end < 0)
                fail(QStringLiteral("unterminated attribute value"));
            m_p = end + 1;
        }
    }

    // Character data up to the next tag, references resolved.
    QString readText()
    {
        QString out;
        while (m_p < m_s.size()) {
            const QChar c = m_s.at(m_p);
            if (c == u'<')
                break;
            if (c != u'&') {
                out += c;
                ++m_p;
                continue;
            }
            const qsizetype end = m_s.indexOf(u';', m_p);
            // The longest reference is "&#x10FFFF;" with a few leading zeros.
            if (end < 0 || end - m_p > 16)
                fail(QStringLiteral("unterminated reference at %1").arg(m_p));
            appendReference(out, QStringView(m_s).mid(m_p + 1, end - m_p - 1));
            m_p = end + 1;
        }
        return out;
    }

    void appendReference(QString& out, QStringView ref)
    {
        static const struct {
            const char16_t* name;
            char16_t ch;
        } named[] = {{u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};
        for (const auto& n : named)
            if (ref == QStringView(n.name)) {
                out += QChar(n.ch);
                return;
            }
        if (!ref.startsWith(u'#'))
            fail(QStringLiteral("unknown entity \"&%1;\"").arg(ref.toString()));
        const bool hex = ref.size() > 1 && (ref.at(1) == u'x' || ref.at(1) == u'X');
        const QStringView digits = ref.mid(hex ? 2 : 1);
        bool ok = !digits.isEmpty();
        // toUInt takes a sign and blanks; a reference has digits only.
        for (QChar d : digits)
            if (!(d >= u'0' && d <= u'9') && !(hex && ((d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F'))))
                ok = false;
        const uint code = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail(QStringLiteral("invalid character reference \"&%1;\"").arg(ref.toString()));
        // 128..255 are bytes of the code page, except in the four-digit hex
        // form that the writer keeps for the Latin-1 letters the page lacks.
        if (code >= 128 && code <= 255 && !(hex && digits.size() > 2)) {
            const char byte = char(code);
            out += fromCp1251(QByteArrayView(&byte, 1));
            return;
        }
        const char32_t c32 = code;
        out += QString::fromUcs4(&c32, 1);
    }

    // Blanks between child elements are layout, not text.
    static void finish(TXmlElement& e)
    {
        if (!e.children.empty())
            e.text = e.text.trimmed();
    }

    const QString& m_s;
    qsizetype m_p = 0;
};

} // namespace

QString TValueXml::encodeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        switch (u) {
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'\'': out += QLatin1String("&apos;"); continue;
        default: break;
        }
        if (u < 128) {
            // Other control characters cannot stand in XML text as they are.
            // NUL cannot be referenced at all and is dropped.
            if (u == 0)
                continue;
            if (u < 32 && u != u'\t' && u != u'\n' && u != u'\r')
                out += QStringLiteral("&#%1;").arg(uint(u));
            else
                out += c;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
            continue;
        }
        if (!c.isSurrogate() && fitsCp1251(QStringView(&c, 1))) {
            appendHexByte(out, uchar(toCp1251(QStringView(&c, 1)).at(0)));
            continue;
        }
        // A character the code page lacks keeps its identity as a code point
        // instead of turning into "?". Below 256 a decimal reference would
        // read back as a byte of the page ("&#192;" is "А"), so those go as
        // four hex digits. A lone surrogate has no identity: U+FFFD.
        if (c.isSurrogate())
            out += QStringLiteral("&#65533;");
        else if (u <= 255)
            out += QStringLiteral("&#x%1;").arg(QString::number(uint(u), 16).toUpper(), 4, QLatin1Char('0'));
        else
            out += QStringLiteral("&#%1;").arg(uint(u));
    }
    return out;
}

QString TValueXml::write(const TXmlElement& root, bool declaration)
{
    QString out;
    if (declaration)
        out += QLatin1String("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") + kCrLf;
    writeElement(out, root, 0);
    return out;
}

TXmlElement TValueXml::read(const QString& text)
{
    if (text.size() > kMaxTextSize)
        throw Error(QStringLiteral("XML text is too long (TValueXml.read)."));
    return Reader(text).run();
}

} // namespace zx

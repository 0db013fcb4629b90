#include "core/text/RtfReader.h"

#include "core/text/CodePage.h"

#include <algorithm>
#include <array>

namespace zx {

namespace {

struct TRtfGroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // Characters that stand in for each \uN for readers without Unicode.
    int unicodeSkip = 1;
    // Inside a destination the view does not show.
    bool skipped = false;
};

bool rtfSameLook(const TRtfGroupState& a, const TRtfGroupState& b)
{
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline;
}

bool rtfIsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool rtfIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int rtfHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class TRtfParser {
public:
    explicit TRtfParser(QByteArrayView in) : m_in(in) {}

    QString run()
    {
        m_out.reserve(m_in.size() + 64);
        m_out += QStringLiteral("<html><body><p>");
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlWord();
                break;
            case '\r':
            case '\n':
                break;
            default:
                if (takeFallback())
                    break;
                if (c == '\t')
                    tab();
                else
                    text(fromCp1251(QByteArrayView(&c, 1)));
                break;
            }
        }
        closeLook();
        m_out += QStringLiteral("</p></body></html>");
        return m_out;
    }

private:
    TRtfGroupState& state() { return m_stack[size_t(m_depth)]; }

    // Within groups past the bound nothing is read, only the braces counted.
    bool dropping() const { return m_extraDepth > 0; }

    void openGroup()
    {
        m_pendingSkip = 0;
        if (dropping() || m_depth + 1 >= TRtfReader::kMaxDepth) {
            ++m_extraDepth;
            return;
        }
        m_stack[size_t(m_depth + 1)] = m_stack[size_t(m_depth)];
        ++m_depth;
        m_destinationStart = true;
    }

    void closeGroup()
    {
        m_pendingSkip = 0;
        m_destinationStart = false;
        if (m_extraDepth > 0) {
            --m_extraDepth;
            return;
        }
        // A stray closing brace at the top has nothing to close.
        if (m_depth > 0)
            --m_depth;
    }

    // A character read after \uN that only stands in for it.
    bool takeFallback()
    {
        m_destinationStart = false;
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    void controlWord()
    {
        if (m_pos >= m_in.size())
            return;
        const bool groupStart = m_destinationStart;
        m_destinationStart = false;
        const char first = m_in[m_pos];
        if (!rtfIsLetter(first)) {
            ++m_pos;
            controlSymbol(first, groupStart);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && rtfIsLetter(m_in[m_pos]))
            ++m_pos;
        // No word of the format is longer; a longer one is unknown anyway.
        const QByteArrayView word = m_in.sliced(start, std::min<qsizetype>(m_pos - start, 32));
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && rtfIsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && rtfIsDigit(m_in[m_pos])) {
            if (digits < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        hasParam = digits > 0;
        if (negative)
            param = -param;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;

        if (word == "bin") {
            // Raw bytes follow: they are never read as text or braces.
            const qsizetype n = hasParam && param > 0 ? qsizetype(std::min<long long>(param, m_in.size() - m_pos)) : 0;
            m_pos += n;
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (dropping())
            return;
        if (groupStart && isSkippedDestination(word))
            state().skipped = true;
        if (word == "u" && hasParam) {
            long long code = param;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF) {
                const QChar ch{char16_t(code)};
                // Half of a surrogate pair alone would make the text invalid.
                if (!ch.isSurrogate())
                    text(QString(ch));
            }
            m_pendingSkip = state().unicodeSkip;
            return;
        }
        const bool on = !hasParam || param != 0;
        if (word == "uc")
            state().unicodeSkip = hasParam ? int(std::clamp<long long>(param, 0, 16)) : 1;
        else if (word == "b")
            state().bold = on;
        else if (word == "i")
            state().italic = on;
        else if (word == "ul")
            state().underline = on;
        else if (word == "ulnone")
            state().underline = false;
        else if (word == "plain") {
            state().bold = false;
            state().italic = false;
            state().underline = false;
        } else if (word == "par")
            paragraph();
        else if (word == "line")
            lineBreak();
        else if (word == "tab")
            tab();
        else if (word == "emdash")
            text(QString(QChar(0x2014)));
        else if (word == "endash")
            text(QString(QChar(0x2013)));
        else if (word == "bullet")
            text(QString(QChar(0x2022)));
        else if (word == "lquote")
            text(QString(QChar(0x2018)));
        else if (word == "rquote")
            text(QString(QChar(0x2019)));
        else if (word == "ldblquote")
            text(QString(QChar(0x201C)));
        else if (word == "rdblquote")
            text(QString(QChar(0x201D)));
    }

    void controlSymbol(char c, bool groupStart)
    {
        if (c == '\'') {
            int value = -1;
            if (m_pos + 1 < m_in.size()) {
                const int hi = rtfHex(m_in[m_pos]);
                const int lo = rtfHex(m_in[m_pos + 1]);
                if (hi >= 0 && lo >= 0) {
                    value = hi * 16 + lo;
                    m_pos += 2;
                }
            }
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                return;
            }
            if (value >= 0) {
                const char byte = char(value);
                text(fromCp1251(QByteArrayView(&byte, 1)));
            }
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        switch (c) {
        case '*':
            if (groupStart && !dropping())
                state().skipped = true;
            break;
        case '\\':
        case '{':
        case '}':
            text(QString(QLatin1Char(c)));
            break;
        case '~':
            text(QString(QChar(0x00A0)));
            break;
        case '_':
            text(QString(QChar(0x2011)));
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            // \- (optional hyphen) and unknown symbols show nothing.
            break;
        }
    }

    static bool isSkippedDestination(QByteArrayView word)
    {
        static constexpr std::array<const char*, 14> kSkipped = {
            "fonttbl", "colortbl", "stylesheet", "info",   "pict",        "listtable",    "listoverridetable",
            "header",  "footer",   "headerl",    "headerr", "footerl",     "footerr",     "rsidtbl"};
        for (const char* name : kSkipped)
            if (word == QByteArrayView(name))
                return true;
        return false;
    }

    bool visible() { return !dropping() && !state().skipped; }

    void text(const QString& s)
    {
        if (!visible())
            return;
        if (!m_lookOpen || !rtfSameLook(m_shown, state())) {
            closeLook();
            openLook();
        }
        for (const QChar ch : s) {
            switch (ch.unicode()) {
            case '&':
                m_out += QStringLiteral("&amp;");
                break;
            case '<':
                m_out += QStringLiteral("&lt;");
                break;
            case '>':
                m_out += QStringLiteral("&gt;");
                break;
            case '"':
                m_out += QStringLiteral("&quot;");
                break;
            default:
                m_out += ch;
            }
        }
    }

    void openLook()
    {
        m_shown = state();
        m_lookOpen = true;
        if (m_shown.bold)
            m_out += QStringLiteral("<b>");
        if (m_shown.italic)
            m_out += QStringLiteral("<i>");
        if (m_shown.underline)
            m_out += QStringLiteral("<u>");
    }

    void closeLook()
    {
        if (!m_lookOpen)
            return;
        if (m_shown.underline)
            m_out += QStringLiteral("</u>");
        if (m_shown.italic)
            m_out += QStringLiteral("</i>");
        if (m_shown.bold)
            m_out += QStringLiteral("</b>");
        m_lookOpen = false;
    }

    void paragraph()
    {
        if (!visible())
            return;
        closeLook();
        m_out += QStringLiteral("</p>\n<p>");
    }

    void lineBreak()
    {
        if (!visible())
            return;
        m_out += QStringLiteral("<br>");
    }

    void tab()
    {
        if (!visible())
            return;
        m_out += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    QString m_out;
    std::array<TRtfGroupState, TRtfReader::kMaxDepth> m_stack{};
    int m_depth = 0;
    int m_extraDepth = 0;
    int m_pendingSkip = 0;
    // The next control word is the first of its group: a destination name.
    bool m_destinationStart = false;
    TRtfGroupState m_shown;
    bool m_lookOpen = false;
};

} // namespace

QString TRtfReader::toHtml(QByteArrayView rtf)
{
    return TRtfParser(rtf).run();
}

} // namespace zx

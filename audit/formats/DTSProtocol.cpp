/*
 * Parses the tab-separated dictionary of data elements, looks elements up by id and writes the
 * same format back. Loading from a file checks the file and passes its bytes to the text loader,
 * which maps the header's columns, reads the rows and builds the id index. The new contents
 * replace the old ones only after the whole text has been accepted. The loader class at the end
 * runs this once under a mutex and keeps either the dictionary or the exception for later calls.
 */
#include "audit/formats/DTSProtocol.h"

#include "audit/formats/DtsReport.h"
#include "core/text/Error.h"
#include "core/text/Files.h"

#include <QFileInfo>
#include <QStringList>

#include <array>

namespace zx {

namespace {

// Compared with the file's size before it is read, so an oversized file is refused without being
// loaded into memory.
constexpr qint64 kDtsProtocolMaxBytes = 64 * 1024 * 1024;

// The order matters: loadFromText addresses columns by their position here (0-5 texts, 6 and 7
// numbers) and toText lists its cells in the same order.
const std::array<const char*, 8> kDtsProtocolColumns = {"id",       "name",     "locName",   "descr",
                                                        "locDescr", "dataType", "minLength", "maxLength"};

// Works in one pass from left to right, so a doubled backslash followed by "t" becomes a backslash
// and a "t", not a tab; separate replacements could confuse the two. A lone backslash at the end
// stays.
QString dtsProtocolUnescape(QStringView text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch != QLatin1Char('\\') || i + 1 == text.size()) {
            out.append(ch);
            continue;
        }
        const QChar next = text[++i];
        switch (next.unicode()) {
        case u't': out.append(QLatin1Char('\t')); break;
        case u'n': out.append(QLatin1Char('\n')); break;
        case u'r': out.append(QLatin1Char('\r')); break;
        case u'\\': out.append(QLatin1Char('\\')); break;
        default: // not an escape of ours: kept as written
            out.append(ch);
            out.append(next);
        }
    }
    return out;
}

// The result holds no raw tab or line break, which is what lets the reader split lines and cells
// before it unescapes them.
QString dtsProtocolEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'\t': out.append(QLatin1String("\\t")); break;
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\\': out.append(QLatin1String("\\\\")); break;
        default: out.append(ch);
        }
    }
    return out;
}

} // namespace

void TDTSProtocol::loadFromFile(const QString& fullFileName)
{
    const QFileInfo info(fullFileName);
    if (!info.exists() || !info.isFile())
        throw Error(QStringLiteral("Файл \"%1\" не найден.").arg(fullFileName));
    if (info.size() > kDtsProtocolMaxBytes)
        throw Error(QStringLiteral("Файл \"%1\" слишком велик для словаря элементов EVA-DTS.").arg(fullFileName));
    loadFromText(LoadStringFromFile(fullFileName), fullFileName);
}

void TDTSProtocol::loadFromText(const QByteArray& utf8, const QString& sourceName)
{
    const QString where = sourceName.isEmpty() ? QStringLiteral("Словарь элементов EVA-DTS")
                                               : QStringLiteral("Файл \"%1\"").arg(sourceName);
    QString text = QString::fromUtf8(utf8);
    // A byte order mark left at the front would become part of the first column's name, and the
    // header lookup would not find that column.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const TDtsReport lines(text); // the same CR / LF / CR LF line ends

    int lineNo = 0;
    // Blank lines before the header are passed over but still counted, so the line numbers in
    // errors match the source.
    while (lineNo < lines.count() && lines.line(lineNo).trimmed().isEmpty())
        ++lineNo;
    if (lineNo == lines.count())
        throw Error(QStringLiteral("%1: нет строки заголовка.").arg(where));
    const QStringList header = lines.line(lineNo).split(QLatin1Char('\t'));
    // column[c] is the cell that holds column c, and needed is the highest such cell plus one:
    // with columns in cells 0-6 and 9, a row must have at least 10 cells. When a name occurs twice
    // in the header, the first one counts.
    std::array<int, 8> column{};
    int needed = 0;
    for (size_t c = 0; c < kDtsProtocolColumns.size(); ++c) {
        const QString name = QString::fromLatin1(kDtsProtocolColumns[c]);
        int found = -1;
        for (int h = 0; h < header.size() && found < 0; ++h)
            if (header[h].trimmed().compare(name, Qt::CaseInsensitive) == 0)
                found = h;
        if (found < 0)
            throw Error(QStringLiteral("%1: нет поля \"%2\".").arg(where, name));
        column[c] = found;
        needed = qMax(needed, found + 1);
    }

    std::vector<TDTSElement> elements;
    for (++lineNo; lineNo < lines.count(); ++lineNo) {
        const QString& line = lines.line(lineNo);
        // Only a truly empty line is skipped; a line of blanks has a single cell and fails the
        // count below.
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() < needed)
            throw Error(QStringLiteral("%1, строка %2: полей %3 вместо %4.")
                            .arg(where)
                            .arg(lineNo + 1)
                            .arg(cells.size())
                            .arg(needed));
        // Unescaping comes after the split, so an escaped tab stays inside its cell.
        const auto text = [&](int c) { return dtsProtocolUnescape(cells[column[size_t(c)]]); };
        // An empty cell means 0. Anything else must pass DtsToInt, so "1.5" or a number beyond 32
        // bits stops the load; the message quotes at most 40 characters of it.
        const auto number = [&](int c) {
            const QString value = cells[column[size_t(c)]].trimmed();
            if (value.isEmpty())
                return 0;
            if (const auto v = DtsToInt(value))
                return *v;
            throw Error(QStringLiteral("%1, строка %2: в поле \"%3\" не целое число \"%4\".")
                            .arg(where)
                            .arg(lineNo + 1)
                            .arg(QString::fromLatin1(kDtsProtocolColumns[size_t(c)]), value.left(40)));
        };
        TDTSElement e;
        // Only the id is trimmed; the other texts keep their outer blanks.
        e.id = text(0).trimmed();
        e.name = text(1);
        e.locName = text(2);
        e.descr = text(3);
        e.locDescr = text(4);
        e.dataType = text(5);
        e.minLength = number(6);
        e.maxLength = number(7);
        elements.push_back(std::move(e));
    }

    // For a repeated id the first element wins: later ones stay in the list, but find does not
    // return them.
    QHash<QString, int> byId;
    for (int i = 0; i < int(elements.size()); ++i) {
        const QString key = elements[size_t(i)].id.toUpper();
        if (!byId.contains(key))
            byId.insert(key, i);
    }
    // Nothing above has touched the members, so an exception leaves the earlier dictionary whole.
    // The index holds positions, which the move of the vector does not change.
    m_elements = std::move(elements);
    m_byId = std::move(byId);
}

// The pointer leads into m_elements and is valid only until the next successful load or the end of
// this object.
const TDTSElement* TDTSProtocol::find(const QString& id) const
{
    const auto it = m_byId.constFind(id.toUpper());
    return it == m_byId.cend() ? nullptr : &m_elements[size_t(*it)];
}

// A listed element with both names empty gives an empty text, not the id.
QString TDTSProtocol::getElementName(const QString& id) const
{
    const TDTSElement* e = find(id);
    if (!e)
        return id;
    return e->locName.isEmpty() ? e->name : e->locName;
}

QByteArray TDTSProtocol::toText(const std::vector<TDTSElement>& elements)
{
    QString out;
    for (size_t c = 0; c < kDtsProtocolColumns.size(); ++c) {
        if (c)
            out.append(QLatin1Char('\t'));
        out.append(QLatin1String(kDtsProtocolColumns[c]));
    }
    out.append(QLatin1Char('\n'));
    for (const TDTSElement& e : elements) {
        const QStringList cells = {dtsProtocolEscape(e.id),       dtsProtocolEscape(e.name),
                                   dtsProtocolEscape(e.locName),  dtsProtocolEscape(e.descr),
                                   dtsProtocolEscape(e.locDescr), dtsProtocolEscape(e.dataType),
                                   QString::number(e.minLength),  QString::number(e.maxLength)};
        out.append(cells.join(QLatin1Char('\t')));
        out.append(QLatin1Char('\n'));
    }
    return out.toUtf8();
}

TDTSProtocolLoader::TDTSProtocolLoader(std::function<QString()> fileName)
    : m_fileName(std::move(fileName))
{
}

// The lock is held during the load, so threads that arrive meanwhile wait for its outcome instead
// of starting another.
const TDTSProtocol& TDTSProtocolLoader::get()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_tried) {
        // Set before the attempt, so a failure is not tried again.
        m_tried = true;
        try {
            auto protocol = std::make_unique<TDTSProtocol>();
            protocol->loadFromFile(m_fileName());
            // Assigned only once the load has succeeded: after the first call either m_protocol or
            // m_error is set, which makes the dereference below valid. An exception from
            // m_fileName is kept in the same way.
            m_protocol = std::move(protocol);
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    if (m_error)
        std::rethrow_exception(m_error);
    return *m_protocol;
}

const TDTSProtocol& getDTSProtocol()
{
    // Initialised once even when several threads arrive together; the file name is worked out only
    // when get first loads.
    static TDTSProtocolLoader loader([] { return ProgramFilePath(QStringLiteral("dtsprotocol")); });
    return loader.get();
}

} // namespace zx

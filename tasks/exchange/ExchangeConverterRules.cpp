#include "tasks/exchange/ExchangeConverterRules.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/text/ValueXml.h"
#include "core/text/XmlElement.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QMetaType>
#include <QTime>

#include <algorithm>

namespace zx {

namespace {

const QString kMessageTag = QStringLiteral("#message#");

QString escapedValue(const QString& text)
{
    // Most values hold none of the three: they go out as they are, unshared.
    qsizetype i = 0;
    const qsizetype n = text.size();
    const QChar* p = text.constData();
    while (i < n && p[i] != u'&' && p[i] != u'<' && p[i] != u'>')
        ++i;
    if (i == n)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

bool isNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QString WriteConverterFields(const std::vector<TConverterField>& fields)
{
    TXmlElement root(QStringLiteral("root"));
    for (const TConverterField& f : fields) {
        TXmlElement& e = root.addChild(QStringLiteral("f"));
        e.addChild(QStringLiteral("id"), QString::number(f.id));
        e.addChild(QStringLiteral("export"), QString::number(f.exported));
        e.addChild(QStringLiteral("node"), f.node);
    }
    return TValueXml::write(root);
}

bool ReadConverterFields(const QString& xml, std::vector<TConverterField>& fields)
{
    fields.clear();
    if (xml.trimmed().isEmpty())
        return true;
    TXmlElement root;
    try {
        root = TValueXml::read(xml);
    } catch (const Error&) {
        return false;
    }
    if (root.name.compare(QLatin1String("root"), Qt::CaseInsensitive) != 0)
        return false;
    std::vector<TConverterField> read;
    for (const TXmlElement& f : root.children) {
        TConverterField row;
        bool idOk = false, exportOk = false;
        row.id = f.childText(QStringLiteral("id")).trimmed().toInt(&idOk);
        row.exported = f.childText(QStringLiteral("export")).trimmed().toInt(&exportOk);
        row.node = f.childText(QStringLiteral("node")).left(70);
        if (!idOk || !exportOk)
            return false;
        read.push_back(row);
    }
    fields = std::move(read);
    return true;
}

TConverterData SplitPastedTable(const QString& text)
{
    TConverterData data;
    qsizetype start = 0;
    const qsizetype size = text.size();
    const QChar* d = text.constData();
    int columns = 0;
    qint64 line = 0;
    while (start < size) {
        ++line;
        qsizetype end = start;
        qsizetype tabs = 0;
        while (end < size && d[end] != u'\n' && d[end] != u'\r') {
            tabs += d[end] == u'\t';
            ++end;
        }
        if (end > start) {
            // Measured before a cell is made, so that a refusal costs nothing.
            const qint64 width = qint64(tabs) + (d[end - 1] == u'\t' ? 0 : 1);
            if (width > kMaxPastedColumns)
                throw Error(TranslateFmt(QStringLiteral("В строке % вставленной таблицы % столбцов, а допускается не "
                                                        "более %. Таблица не вставлена."),
                                         {line, width, kMaxPastedColumns}));
            if (qint64(data.rows.size() + 1) * std::max<qint64>(columns, width) > kMaxPastedCells)
                throw Error(TranslateFmt(QStringLiteral("Вставленная таблица слишком велика: каждая строка дополняется "
                                                        "до самой широкой, и ячеек получается больше %. Таблица не "
                                                        "вставлена."),
                                         {kMaxPastedCells}));
            std::vector<QVariant> row;
            row.reserve(size_t(width));
            qsizetype cell = start;
            while (cell < end) {
                qsizetype tab = cell;
                while (tab < end && d[tab] != u'\t')
                    ++tab;
                const QStringView value = QStringView(text).mid(cell, tab - cell);
                if (size_t(row.size()) >= data.widths.size())
                    data.widths.push_back(0);
                data.widths[row.size()] = std::max(data.widths[row.size()], int(value.size()));
                row.push_back(value == u"NULL" ? QVariant() : QVariant(value.toString()));
                // A TAB that ends the line opens no further cell.
                cell = tab + 1;
            }
            columns = std::max(columns, int(row.size()));
            data.rows.push_back(std::move(row));
        }
        // CR LF is one line break.
        start = end + (end + 1 < size && d[end] == u'\r' && d[end + 1] == u'\n' ? 2 : 1);
    }
    for (int j = 0; j < columns; ++j)
        data.names << QStringLiteral("f") + QString::number(j);
    for (auto& row : data.rows)
        row.resize(size_t(columns));
    return data;
}

void CompleteConverterFields(std::vector<TConverterField>& fields, const QStringList& columnNames)
{
    for (qsizetype k = 0; k < columnNames.size(); ++k) {
        const int id = int(k) + 1;
        auto it = std::find_if(fields.begin(), fields.end(), [id](const TConverterField& f) { return f.id == id; });
        if (it == fields.end()) {
            fields.push_back({id, 1, QString()});
            it = fields.end() - 1;
        }
        if (it->node.isEmpty() && !isNumber(columnNames[k]))
            it->node = columnNames[k].left(70);
    }
}

bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    if (!(first.isLetter() || first == u'_' || first == u':'))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'-' || c == u'.'))
            return false;
    return true;
}

QString ConverterValueText(const QVariant& value, const QString& dateTimeFormat)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Whatever the desktop's locale, the other side reads a point.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return escapedValue(value.toDateTime().toString(dateTimeFormat));
    case QMetaType::QDate:
        return escapedValue(QDateTime(value.toDate(), QTime(0, 0)).toString(dateTimeFormat));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QString:
        return escapedValue(*static_cast<const QString*>(value.constData()));
    default:
        return escapedValue(value.toString());
    }
}

QString ConverterMessageFileName(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) + QStringLiteral(".xml");
}

void WriteConverterMessage(QIODevice& out, const TConverterPlan& plan, const QString& messageNumber,
                           const QString& elementRoot, const std::vector<TConverterField>& fields,
                           const TConverterData& data)
{
    const qsizetype at = plan.fileTemplate.indexOf(kMessageTag, 0, Qt::CaseInsensitive);
    if (at < 0)
        throw Error(Translate(QStringLiteral("Шаблон файла в плане обмена не содержит подстроку \"#message#\".")));
    // A name that is no XML name would make the whole file unreadable on the
    // other side: nothing is written.
    if (!IsXmlName(elementRoot))
        throw Error(TranslateFmt(QStringLiteral("Недопустимое имя XML-узла \"%\"."), {elementRoot}));
    struct TPair {
        int column;
        QString open, close;
    };
    std::vector<TPair> pairs;
    for (const TConverterField& f : fields) {
        if (f.exported != 1)
            continue;
        if (!IsXmlName(f.node))
            throw Error(TranslateFmt(QStringLiteral("Недопустимое имя XML-узла \"%\"."), {f.node}));
        // A row names its column by id, so a row deleted by hand leaves the
        // others on their own columns; a column the data lacks is not written.
        if (f.id < 1 || f.id > data.columnCount())
            continue;
        pairs.push_back({f.id - 1, QLatin1Char('<') + f.node + QLatin1Char('>'),
                         QLatin1String("</") + f.node + QLatin1String(">\r\n")});
    }

    QString head = plan.fileTemplate.left(at);
    head.replace(QStringLiteral("#ExchangePlan#"), escapedValue(plan.name), Qt::CaseInsensitive);
    // The message comes from the other node, as if it had written it.
    head.replace(QStringLiteral("#ToNode#"), escapedValue(plan.thisNode), Qt::CaseInsensitive);
    head.replace(QStringLiteral("#FromNode#"), escapedValue(plan.remoteNode), Qt::CaseInsensitive);
    head.replace(QStringLiteral("#MessageNo#"), escapedValue(messageNumber), Qt::CaseInsensitive);
    head.replace(QStringLiteral("#ReceivedNo#"), QStringLiteral("0"), Qt::CaseInsensitive);

    QString chunk = head;
    const auto flush = [&](bool force) {
        if (!force && chunk.size() < (1 << 16))
            return;
        const QByteArray bytes = chunk.toUtf8();
        if (out.write(bytes) != bytes.size())
            throw Error(TranslateFmt(QStringLiteral("Файл сообщения не записан: %"), {out.errorString()}));
        chunk.clear();
    };
    const QString open = QLatin1Char('<') + elementRoot + QLatin1String(">\r\n");
    const QString close = QLatin1String("</") + elementRoot + QLatin1String(">\r\n");
    for (const auto& row : data.rows) {
        chunk += open;
        for (const TPair& p : pairs) {
            chunk += p.open;
            if (size_t(p.column) < row.size())
                chunk += ConverterValueText(row[size_t(p.column)], plan.dateTimeFormat);
            chunk += p.close;
        }
        chunk += close;
        flush(false);
    }
    chunk += plan.fileTemplate.mid(at + kMessageTag.size());
    flush(true);
}

} // namespace zx

#include "analysis/reports/UserReportFile.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/text/XmlElement.h"

#include <QHash>
#include <QLatin1String>
#include <QStringList>
#include <QXmlStreamReader>

#include <cctype>
#include <iterator>

namespace zx {

namespace {

// The elements in the order every installation writes them.
const char* const kElements[] = {"userReportType_id", "userReportCategory", "name", "descr",
                                 "source_fi",         "reportXml",          "isPublic"};

// Without them the file cannot make a report; the others have defaults.
const char* const kRequired[] = {"userReportType_id", "name", "source_fi", "reportXml"};

void appendEscaped(QByteArray& out, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'"':
            out += "&quot;";
            continue;
        case u'&':
            out += "&amp;";
            continue;
        case u'\'':
            out += "&apos;";
            continue;
        case u'<':
            out += "&lt;";
            continue;
        case u'>':
            out += "&gt;";
            continue;
        case u'\r':
            // A reader folds a raw CR LF into LF; a reference comes back as written.
            out += "&#13;";
            continue;
        default:
            break;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += "&#" + QByteArray::number(QChar::surrogateToUcs4(c, text.at(i + 1))) + ';';
            ++i;
            continue;
        }
        const QStringView one(&text.constData()[i], 1);
        if (fitsCp1251(one))
            out += toCp1251(one);
        else
            out += "&#" + QByteArray::number(c.unicode()) + ';';
    }
}

[[noreturn]] void fail(const QString& message, TFmtArgs args = {})
{
    RaiseErrorFmt(message, args);
}

} // namespace

QString UserReportFileName(const QString& reportName)
{
    return ReplaceInvalidFileNameChars(reportName.trimmed(), QStringLiteral("_")) + QStringLiteral(".var");
}

QByteArray WriteUserReportFile(const TUserReportFile& report)
{
    const QString values[] = {QString::number(report.userReportType_id),
                              report.userReportCategory,
                              report.name,
                              report.descr,
                              report.source_fi,
                              StrToHex(toCp1251(report.reportXml)),
                              report.isPublic ? QStringLiteral("1") : QStringLiteral("0")};
    QByteArray out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<root>\r\n";
    for (size_t i = 0; i < std::size(kElements); ++i) {
        const QByteArray tag(kElements[i]);
        out += "  <" + tag;
        if (values[i].isEmpty()) {
            out += "/>\r\n";
            continue;
        }
        out += '>';
        appendEscaped(out, values[i]);
        out += "</" + tag + ">\r\n";
    }
    out += "</root>\r\n";
    return out;
}

TUserReportFile ReadUserReportFile(const QByteArray& bytes)
{
    if (bytes.size() > kUserReportFileMaxBytes)
        fail(QStringLiteral("Файл слишком велик для отчёта (больше % МБ)."), {qint64(kUserReportFileMaxBytes / (1024 * 1024))});
    // A byte-order mark says UTF-8 more surely than any declaration; without
    // one the bytes are cp1251, as installations write them.
    static const QByteArray bom("\xEF\xBB\xBF");
    const QString text = bytes.startsWith(bom) ? QString::fromUtf8(bytes.mid(bom.size())) : fromCp1251(bytes);

    QXmlStreamReader reader(text);
    QHash<QString, QString> found;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("Файл отчёта содержит объявления DTD или сущностей; такие файлы не загружаются."));
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!haveRoot) {
            if (reader.name() != QLatin1String("root"))
                fail(QStringLiteral("Файл не является отчётом: корневой элемент \"%\" вместо \"root\"."),
                     {reader.name().toString()});
            haveRoot = true;
            continue;
        }
        const QString name = reader.name().toString();
        const QString value = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (reader.hasError())
            break;
        if (!found.contains(name))
            found.insert(name, value);
    }
    if (reader.hasError()) {
        if (!haveRoot && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(QStringLiteral("Файл не является отчётом: в нём нет элемента \"root\"."));
        fail(QStringLiteral("Файл отчёта повреждён: % (строка %, позиция %)."),
             {reader.errorString(), qint64(reader.lineNumber()), qint64(reader.columnNumber())});
    }
    if (!haveRoot)
        fail(QStringLiteral("Файл не является отчётом: в нём нет элемента \"root\"."));
    for (const char* element : kRequired) {
        if (!found.contains(QLatin1String(element)))
            fail(QStringLiteral("В файле отчёта нет элемента \"%\"."), {QString::fromLatin1(element)});
    }

    TUserReportFile report;
    const QString type = found.value(QStringLiteral("userReportType_id")).trimmed();
    bool ok = false;
    report.userReportType_id = type.toLongLong(&ok);
    if (!ok)
        fail(QStringLiteral("Тип отчёта в файле не число: \"%\"."), {type.left(50)});
    report.userReportCategory = found.value(QStringLiteral("userReportCategory"));
    report.name = found.value(QStringLiteral("name"));
    report.descr = found.value(QStringLiteral("descr"));
    report.source_fi = found.value(QStringLiteral("source_fi")).trimmed();
    const QString isPublic = found.value(QStringLiteral("isPublic")).trimmed();
    report.isPublic = isPublic.toLongLong(&ok) != 0 && ok;

    const QString hex = found.value(QStringLiteral("reportXml")).trimmed();
    bool isHex = !hex.isEmpty() && hex.size() % 2 == 0;
    for (qsizetype i = 0; isHex && i < hex.size(); ++i)
        isHex = std::isxdigit(hex.at(i).unicode() < 128 ? hex.at(i).toLatin1() : 'x') != 0;
    if (!isHex)
        fail(QStringLiteral("Описание отчёта в файле повреждено: \"reportXml\" не шестнадцатеричная запись."));
    report.reportXml = fromCp1251(HexToStr(hex));
    bool isPivot = false;
    try {
        const TXmlElement definition = TXmlElement::parse(report.reportXml);
        isPivot = definition.name == QLatin1String("root")
                  && !definition.childText(QStringLiteral("sourceInterface")).trimmed().isEmpty();
    } catch (const Error&) {
        isPivot = false;
    }
    if (!isPivot)
        fail(QStringLiteral("Описание отчёта в файле не является сводной таблицей."));
    return report;
}

} // namespace zx

/*
 * Reads EVA-DTS files into text and prepares their lines and event codes for further use. Reading
 * checks the size and then leaves the choice of encoding to the decoder. The line helpers work on
 * text that is already split, and the query builder uses the quoting function for each code.
 */
#include "audit/formats/EvaDtsFile.h"

#include "audit/formats/DtsReport.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QFile>

namespace zx {

// Only the three-byte mark at the start selects UTF-8, and it is cut off so that the first line
// begins with its segment name. UTF-8 text without the mark is read as Windows-1251.
QString DecodeEvaDtsFile(const QByteArray& bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    return fromCp1251(bytes);
}

QString ReadEvaDtsFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(TranslateFmt(QStringLiteral("Не удалось открыть файл \"%\": %"), {fileName, f.errorString()}));
    if (f.size() > kEvaDtsMaxFileBytes)
        throw Error(TranslateFmt(QStringLiteral("Файл \"%\" слишком велик для отчёта аудита: % МБ, допустимо не более % МБ."),
                                 {fileName, f.size() / (1024 * 1024), kEvaDtsMaxFileBytes / (1024 * 1024)}));
    // The read has its own limit, so content longer than the size reported above cannot fill the
    // memory.
    return DecodeEvaDtsFile(f.read(kEvaDtsMaxFileBytes + 1));
}

// Each DXS line counts as the start of a report; lines without any give 0.
int CountEvaDtsReports(const QStringList& lines)
{
    int n = 0;
    for (const QString& line : lines)
        if (DtsLineStartsWith(line, QLatin1StringView("DXS*")))
            ++n;
    return n;
}

QStringList RemoveEvaDtsDumpLines(const QStringList& lines)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        if (!DtsLineStartsWith(line, QLatin1StringView("MA5*")) && !DtsLineStartsWith(line, QLatin1StringView("MR5*")))
            out << line;
    return out;
}

// Doubles each apostrophe and adds the outer ones: O'K becomes 'O''K', and an empty text becomes
// ''.
QString EvaSqlQuoted(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Builds one row for each code and joins the event names to it. The full code wins over its part
// before the underscore: for "AB_1" the short id is "AB". The model number is tested in the join
// conditions, so a code without an entry still returns a row.
QString EvaDtsEventsQuery(const QString& codes, int vmModelId)
{
    QString text = codes;
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    // A line break at the very end makes no code of its own, as a list of
    // lines would not hold an empty last line.
    QStringList lines = text.split(QLatin1Char('\n'));
    // An empty input keeps its single empty line, so the inner select always has a row and the SQL
    // stays complete.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QStringList sources;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString c = lines[i];
        c.remove(QLatin1Char('\r'));
        const qsizetype under = c.indexOf(QLatin1Char('_'));
        QString source = QStringLiteral("select ") + EvaSqlQuoted(c) + QStringLiteral(" as id, ")
                         + (under >= 0 ? EvaSqlQuoted(c.left(under)) : QStringLiteral("null"))
                         + QStringLiteral(" as id_short from RDB$DATABASE");
        // Plain union would merge equal rows; union all keeps a row for each repeated code.
        if (i + 1 < lines.size())
            source += QStringLiteral(" union all");
        sources << source;
    }
    const QString model = QString::number(vmModelId);
    return QStringLiteral("select Main.id,        coalesce(Eva.name, EvaShort.name) as eva_name,        "
                          "coalesce(Eva.definition, EvaShort.definition) as eva_definition,        "
                          "coalesce(Model.name, ModelShort.name) as model_name,        "
                          "coalesce(Model.definition, ModelShort.definition) as model_definition,        "
                          "coalesce(Model.ignoreEvent, ModelShort.ignoreEvent) as ignoreEvent from (")
           + sources.join(QLatin1Char('\n')) + QStringLiteral(") Main ")
           + QStringLiteral("left join tbEvaEvent Eva On Eva.code = Main.id ")
           + QStringLiteral("left join tbEvaEvent EvaShort On EvaShort.code = Main.id_short ")
           + QStringLiteral("left join tbVMModelEvaEvent Model On Model.vmModel_id = ") + model
           + QStringLiteral(" and Model.code = Main.id ")
           + QStringLiteral("left join tbVMModelEvaEvent ModelShort On ModelShort.vmModel_id = ") + model
           + QStringLiteral(" and ModelShort.code = Main.id_short ");
}

} // namespace zx

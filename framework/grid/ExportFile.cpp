#include "framework/grid/ExportFile.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/grid/GridExport.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace zx {

namespace {

struct TFilter {
    const char* text;
    const char* suffix; // the one a name without extension gets
};

const TFilter kFilters[] = {
    {"Файлы Microsoft Excel (*.xlsx)", "xlsx"},
    {"HTML-файлы (*.htm *.html)", "htm"},
    {"XML-файлы (*.xml)", "xml"},
};

// The extension after the last dot of the file name (not of a folder).
QString suffixOf(const QString& fileName, bool* hasDot = nullptr)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (hasDot)
        *hasDot = dot >= 0;
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Не удалось записать файл \"%1\" (%2).").arg(fileName, file.errorString()));
}

} // namespace

QStringList ExportFileFilters()
{
    QStringList out;
    for (const TFilter& f : kFilters)
        out << Translate(QString::fromUtf8(f.text));
    return out;
}

QString FixExportFileName(const QString& fileName, const QString& selectedFilter)
{
    if (fileName.isEmpty())
        return fileName;
    bool hasDot = false;
    const QString suffix = suffixOf(fileName, &hasDot);
    if (suffix == QLatin1String("xls"))
        return fileName.chopped(3) + QStringLiteral("xlsx");
    if (!suffix.isEmpty())
        return fileName;
    QString wanted = QStringLiteral("xlsx");
    for (const TFilter& f : kFilters)
        if (selectedFilter == QString::fromUtf8(f.text) || selectedFilter == Translate(QString::fromUtf8(f.text)))
            wanted = QString::fromLatin1(f.suffix);
    // "name." gets no second dot.
    return (hasDot ? fileName : fileName + QLatin1Char('.')) + wanted;
}

std::optional<TExportFormat> ExportFormatOfFile(const QString& fileName)
{
    const QString suffix = suffixOf(fileName);
    if (suffix == QLatin1String("xlsx"))
        return TExportFormat::Xlsx;
    if (suffix == QLatin1String("xml"))
        return TExportFormat::SpreadsheetXml;
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return TExportFormat::Html;
    return std::nullopt;
}

QString AskExportFileName(QWidget* parent, const QString& fileName)
{
    const QStringList filters = ExportFileFilters();
    QString selected = filters.first();
    const QString name = QFileDialog::getSaveFileName(parent, Translate(QStringLiteral("Сохранить как")), fileName,
                                                      filters.join(QStringLiteral(";;")), &selected);
    return FixExportFileName(name, selected);
}

QString SaveExportTable(const TExportTable& table, const QString& typedName, const QString& title)
{
    const QString fileName = FixExportFileName(typedName);
    const std::optional<TExportFormat> format = ExportFormatOfFile(fileName);
    if (!format) {
        ShowWarning(QStringLiteral("Неверно указано расширение."));
        return QString();
    }
    switch (*format) {
    case TExportFormat::SpreadsheetXml:
        writeFile(fileName, ExportSpreadsheetXml(table, title).toUtf8());
        break;
    case TExportFormat::Html:
        writeFile(fileName, ExportHtml(table, title).toUtf8());
        break;
    case TExportFormat::Xlsx:
        ExportXlsx(table, fileName, {false, title});
        break;
    }
    return fileName;
}

} // namespace zx

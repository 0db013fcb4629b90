#include "framework/grid/ExportFile.h"

#include "core/text/Error.h"
#include "framework/grid/GridExport.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace zx {

namespace {

struct TFilter {
    const char* text;
    const char* suffix;
};

const TFilter kFilters[] = {
    {"Книга Excel (*.xlsx)", "xlsx"},
    {"Таблица XML (*.xml)", "xml"},
    {"Веб-страница (*.htm)", "htm"},
    {"Веб-страница (*.html)", "html"},
};

QString suffixOf(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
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
        out << QString::fromUtf8(f.text);
    return out;
}

QString FixExportFileName(const QString& fileName, const QString& selectedFilter)
{
    if (fileName.isEmpty())
        return fileName;
    const QString suffix = suffixOf(fileName);
    if (suffix == QLatin1String("xls"))
        return fileName + QLatin1Char('x');
    for (const TFilter& f : kFilters)
        if (suffix == QLatin1String(f.suffix))
            return fileName;
    QString wanted = QStringLiteral("xlsx");
    for (const TFilter& f : kFilters)
        if (selectedFilter == QString::fromUtf8(f.text))
            wanted = QString::fromLatin1(f.suffix);
    // "name." gets no second dot.
    return (fileName.endsWith(QLatin1Char('.')) ? fileName : fileName + QLatin1Char('.')) + wanted;
}

TExportFormat ExportFormatOfFile(const QString& fileName)
{
    const QString suffix = suffixOf(fileName);
    if (suffix == QLatin1String("xml"))
        return TExportFormat::SpreadsheetXml;
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return TExportFormat::Html;
    return TExportFormat::Xlsx;
}

QString AskExportFileName(QWidget* parent, const QString& caption, const QString& fileName)
{
    const QStringList filters = ExportFileFilters();
    QString selected = filters.first();
    const QString name = QFileDialog::getSaveFileName(parent, caption, fileName, filters.join(QStringLiteral(";;")),
                                                      &selected);
    return FixExportFileName(name, selected);
}

void SaveExportTable(const TExportTable& table, const QString& fileName, const QString& title)
{
    switch (ExportFormatOfFile(fileName)) {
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
}

} // namespace zx

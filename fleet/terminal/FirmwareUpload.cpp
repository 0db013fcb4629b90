#include "fleet/terminal/FirmwareUpload.h"

#include "core/connection/AppServerInfo.h"
#include "core/connection/FileTransfer.h"
#include "core/connection/JTransport.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/fmManager.h"
#include "mainwindow/MainServices.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>

namespace zx {

namespace {

const char* const kFwTerminalDirSetting = "firmware_dir";
const char* const kFwBoardDirSetting = "bc_firmware_dir";

TFirmwareFileChooser& fwChooser()
{
    static TFirmwareFileChooser chooser;
    return chooser;
}

QString fwAskFile(QWidget* parent, bool boards, const QString& folder, const QString& proposed)
{
    if (fwChooser())
        return fwChooser()(parent, boards, folder, proposed);
    const QString start = proposed.isEmpty() ? folder : QDir(folder).filePath(proposed);
    return QFileDialog::getOpenFileName(parent,
                                        Translate(boards ? QStringLiteral("Загрузить прошивку Bianchi Control")
                                                         : QStringLiteral("Загрузить прошивку терминала")),
                                        start);
}

TfmManager* fwSettings()
{
    const auto& managers = TfmManager::managers();
    return managers.empty() ? nullptr : managers.front();
}

// The version a file name carries after the hardware part of that length.
QString fwVersionPart(const QString& name, qsizetype hardwareLength)
{
    QString version = name.mid(hardwareLength);
    version.replace(QLatin1Char('_'), QLatin1Char('.'));
    return version;
}

} // namespace

std::optional<qint64> firmwareVersionKey(const QString& version)
{
    // Each part a plain number: "3.-1" or "3.+1" would otherwise parse.
    for (const QChar ch : version)
        if (ch != QLatin1Char('.') && (ch < QLatin1Char('0') || ch > QLatin1Char('9')))
            return std::nullopt;
    try {
        return ShortVersionToInt(version);
    } catch (const Error&) {
        return std::nullopt;
    }
}

QString proposedFirmwareFile(const QStringList& names)
{
    QString best;
    qint64 bestKey = 0;
    for (const QString& name : names) {
        const std::optional<qint64> key = firmwareVersionKey(fwVersionPart(name, 4));
        if (key && *key > bestKey) {
            bestKey = *key;
            best = name;
        }
    }
    return best;
}

QStringList firmwareVersionsFor(const QStringList& fileNames, const QString& hardware)
{
    QString prefix = hardware;
    prefix.replace(QLatin1Char('.'), QLatin1Char('_'));
    prefix += QLatin1Char('.');
    std::map<qint64, QString> versions;
    for (const QString& name : fileNames) {
        if (!name.startsWith(prefix))
            continue;
        const QString version = fwVersionPart(name, prefix.size());
        if (const std::optional<qint64> key = firmwareVersionKey(version))
            versions.emplace(*key, version);
    }
    QStringList ordered;
    for (const auto& [key, version] : versions)
        ordered << version;
    return ordered;
}

QStringList firmwareFilesByVersion(const QStringList& fileNames)
{
    std::vector<std::pair<qint64, QString>> keyed;
    for (const QString& name : fileNames) {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot < 0)
            continue;
        if (const std::optional<qint64> key = firmwareVersionKey(fwVersionPart(name, dot + 1)))
            keyed.emplace_back(*key, name);
    }
    std::sort(keyed.begin(), keyed.end());
    QStringList ordered;
    for (const auto& entry : keyed)
        ordered << entry.second;
    return ordered;
}

QString firmwareServerFolder(const TAppServerInfo& info, bool boards)
{
    QStringList parts{info.dataFolder, QStringLiteral("Firmware")};
    if (boards)
        parts << QStringLiteral("BianchiControl");
    return JoinServerPath(info, parts);
}

QStringList firmwareListingNames(const QString& xml)
{
    QStringList names;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            const QString name = reader.attributes().value(QStringLiteral("name")).toString();
            if (!name.isEmpty())
                names << name;
        }
    }
    if (reader.hasError())
        throw Error(Translate(QStringLiteral("Неверный ответ сервера: %1")).arg(reader.errorString()));
    return names;
}

QStringList listFirmwareFiles(TJTransport& client, const TAppServerInfo& info, bool boards, const QString& mask)
{
    return firmwareListingNames(TSystemRequests(client).getFileList(firmwareServerFolder(info, boards), mask, 30));
}

TFirmwareFileChooser setFirmwareFileChooser(TFirmwareFileChooser chooser)
{
    TFirmwareFileChooser previous = std::move(fwChooser());
    fwChooser() = std::move(chooser);
    return previous;
}

void uploadFirmwareFile(TJTransport& client, const QString& localFile, const QString& serverName)
{
    TFileTransfer(client).uploadFile(localFile, serverName, 30);
    ShowInfoFmt(QStringLiteral("Файл % отправлен."), {QFileInfo(localFile).fileName()});
}

void writeFirmware(TJTransport& client, bool boards, QWidget* parent)
{
    const QString setting = QLatin1String(boards ? kFwBoardDirSetting : kFwTerminalDirSetting);
    TfmManager* settings = fwSettings();
    QString folder = settings ? settings->getValue(QString(), QString(), setting, QDir::homePath()).toString()
                              : QDir::homePath();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QStringList local =
        QDir(folder).entryList({boards ? QStringLiteral("3_?.*_*") : QStringLiteral("2_0.*_*")}, QDir::Files);
    const QString chosen = fwAskFile(parent, boards, folder, proposedFirmwareFile(local));
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    if (settings)
        settings->putValue(QString(), QString(), setting, file.absolutePath());
    TAppServerInfo info;
    TSystemRequests(client).getAppServerInfo(info, 30);
    uploadFirmwareFile(client, file.absoluteFilePath(),
                       JoinServerPath(info, {firmwareServerFolder(info, boards), file.fileName()}));
}

void registerFirmwareUpload(QObject* owner, TJTransport* client)
{
    if (!client)
        return;
    const auto parentOf = [owner] { return qobject_cast<QWidget*>(owner); };
    RegisterMenuDialog(QStringLiteral("WriteFirmware"), [client, parentOf] { writeFirmware(*client, false, parentOf()); });
    RegisterMenuDialog(QStringLiteral("WriteBCFirmware"), [client, parentOf] { writeFirmware(*client, true, parentOf()); });
    QObject::connect(owner, &QObject::destroyed, [] {
        UnregisterMenuDialog(QStringLiteral("WriteFirmware"));
        UnregisterMenuDialog(QStringLiteral("WriteBCFirmware"));
    });
}

} // namespace zx

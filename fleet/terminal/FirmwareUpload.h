#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace zx {

class TJTransport;
struct TAppServerInfo;

// Firmware files are named by the hardware they are built for and their own
// version, each with "_" for ".", joined by ".": 2_0.3_15 is firmware 3.15
// for hardware 2.0. The server keeps terminal firmware in Firmware and the
// boards' (payment modules, Bianchi Control, QR displays) in its subfolder
// BianchiControl.

// The rank of a version "a.b", a × 10000 + b, so 3.15 ranks below 3.100;
// nothing for a text of another form.
std::optional<qint64> firmwareVersionKey(const QString& version);

// Among local file names, the one an upload proposes: each name's version
// read from its fifth character on, the greatest; empty when no name has one.
QString proposedFirmwareFile(const QStringList& names);

// The versions of hardware among file names, ascending, each once.
QStringList firmwareVersionsFor(const QStringList& fileNames, const QString& hardware);

// File names ordered by the version they carry; names without one dropped.
QStringList firmwareFilesByVersion(const QStringList& fileNames);

// The firmware folder on the server, in the server's notation.
QString firmwareServerFolder(const TAppServerInfo& info, bool boards);

// The names of a file listing's answer.
QStringList firmwareListingNames(const QString& xml);

// The names of the server's firmware files matching mask.
QStringList listFirmwareFiles(TJTransport& client, const TAppServerInfo& info, bool boards, const QString& mask);

// Where the upload asks for the file: the folder it opens in and the name
// it proposes; an empty answer cancels. Tests answer it themselves.
using TFirmwareFileChooser =
    std::function<QString(QWidget* parent, bool boards, const QString& folder, const QString& proposed)>;
TFirmwareFileChooser setFirmwareFileChooser(TFirmwareFileChooser chooser);

// The menu commands: proposes the newest local file, asks for one, keeps its
// folder for next time and uploads it into the server's folder.
void writeFirmware(TJTransport& client, bool boards, QWidget* parent);

// Uploads a local file under the server name and says so.
void uploadFirmwareFile(TJTransport& client, const QString& localFile, const QString& serverName);

// The main window's two menu commands, as the dialogs "WriteFirmware" and
// "WriteBCFirmware"; until the window goes.
void registerFirmwareUpload(QObject* owner, TJTransport* client);

} // namespace zx

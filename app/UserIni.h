#pragma once

#include <QString>

namespace zx {

// The per-user ini file: section Net (Login, Host, Port; never the password)
// and section Common (language_code). Read and write failures are ignored.

// <per-user folder>/zx.ini; empty when there is no per-user folder.
QString UserIniPath();

struct TNetSettings {
    QString login;
    QString host;
    QString port;
};

TNetSettings ReadNetSettings(const QString& iniPath);
// Makes the folder when missing.
void WriteNetSettings(const QString& iniPath, const TNetSettings& settings);
QString ReadLanguageCode(const QString& iniPath);
void WriteLanguageCode(const QString& iniPath, const QString& code);
// Section Common, advertising_version_url: where the promotions poller asks
// for the current promotions version; empty (the default) asks nowhere.
QString ReadAdvertisingVersionUrl(const QString& iniPath);
// Section Support, Host and Port: the provider's support desk; an empty host
// (the default) names none.
TNetSettings ReadSupportSettings(const QString& iniPath);

} // namespace zx

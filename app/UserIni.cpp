#include "app/UserIni.h"

#include "core/text/Error.h"
#include "core/text/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace zx {

QString UserIniPath()
{
    try {
        return GetUserDataDir() + QStringLiteral("/zx.ini");
    } catch (const Error&) {
        return {};
    }
}

TNetSettings ReadNetSettings(const QString& iniPath)
{
    TNetSettings s;
    if (iniPath.isEmpty())
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    s.login = ini.value(QStringLiteral("Net/Login")).toString();
    s.host = ini.value(QStringLiteral("Net/Host")).toString();
    s.port = ini.value(QStringLiteral("Net/Port")).toString();
    return s;
}

void WriteNetSettings(const QString& iniPath, const TNetSettings& settings)
{
    if (iniPath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Net/Login"), settings.login);
    ini.setValue(QStringLiteral("Net/Host"), settings.host);
    ini.setValue(QStringLiteral("Net/Port"), settings.port);
    ini.sync();
}

QString ReadLanguageCode(const QString& iniPath)
{
    if (iniPath.isEmpty())
        return {};
    QSettings ini(iniPath, QSettings::IniFormat);
    return ini.value(QStringLiteral("Common/language_code")).toString();
}

void WriteLanguageCode(const QString& iniPath, const QString& code)
{
    if (iniPath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Common/language_code"), code);
    ini.sync();
}

QString ReadAdvertisingVersionUrl(const QString& iniPath)
{
    if (iniPath.isEmpty())
        return {};
    QSettings ini(iniPath, QSettings::IniFormat);
    return ini.value(QStringLiteral("Common/advertising_version_url")).toString().trimmed();
}

TNetSettings ReadSupportSettings(const QString& iniPath)
{
    TNetSettings settings;
    if (iniPath.isEmpty())
        return settings;
    QSettings ini(iniPath, QSettings::IniFormat);
    settings.host = ini.value(QStringLiteral("Support/Host")).toString().trimmed();
    settings.port = ini.value(QStringLiteral("Support/Port")).toString().trimmed();
    return settings;
}

} // namespace zx

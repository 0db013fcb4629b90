/*
 * Turns the fields of a machine and its terminal into status texts, a picture number and SQL
 * expressions for update modes. softwareUpdateModeText supplies the wording for both version
 * texts, while the two expression builders have the server make a similar choice for lists, with
 * translated words quoted by sqlTextLiteral. The functions depend only on their arguments and the
 * translation.
 */
#include "fleet/kit/VMCardTexts.h"

#include "core/text/Translate.h"

namespace zx {

QString softwareUpdateModeText(const QString& preferredVersion)
{
    if (preferredVersion.isEmpty())
        return Translate(QStringLiteral("обновление отключено"));
    if (preferredVersion == QLatin1String("0"))
        return Translate(QStringLiteral("автоматическая установка последней версии"));
    return TranslateFmt(QStringLiteral("принудительная установка версии %"), {preferredVersion});
}

QString terminalStatusText(bool connected, const QString& connectionTime, const QString& disconnectionTime)
{
    // Being connected wins: a disconnection time left from earlier is then ignored.
    if (connected)
        return TranslateFmt(QStringLiteral("Подключен к серверу %"), {connectionTime});
    if (!disconnectionTime.isEmpty())
        return TranslateFmt(QStringLiteral("Отключен от сервера %"), {disconnectionTime});
    return QString();
}

QString vmStatusText(const QString& errorText, const QString& stateTime)
{
    // The error text is shown as it came; only the working state goes through translation.
    if (!errorText.isEmpty())
        return errorText + QStringLiteral(" (") + stateTime + u')';
    return TranslateFmt(QStringLiteral("Рабочее состояние (%)"), {stateTime});
}

QString terminalSoftwareVersionText(const QString& version, const QString& preferredVersion)
{
    return version + QStringLiteral(" (") + softwareUpdateModeText(preferredVersion) + u')';
}

QString bcPmSoftwareVersionText(const QString& bcHardwareVersion, const QString& bcFirmwareVersion,
                                const QString& preferredBcVersion, const QString& preferredPmVersion)
{
    if (bcHardwareVersion.isEmpty())
        return QString();
    // The hardware version picks whose preference counts, while the version shown is
    // bcFirmwareVersion in both cases.
    const QString& preferred = bcHardwareVersion == QLatin1String("3.0") ? preferredBcVersion : preferredPmVersion;
    return bcFirmwareVersion + QStringLiteral(" (") + softwareUpdateModeText(preferred) + u')';
}

int vmStateImageIndex(bool hasTerminal, bool connected, const QString& errorText, bool machineError)
{
    const bool failing = !errorText.isEmpty();
    if (!hasTerminal)
        return failing ? 7 : 6;
    const int base = connected ? 0 : 1;
    if (!failing)
        return base;
    // The base tells the connection and the offset the kind of error: a disconnected terminal with
    // the machine's own error gives 1 + 2 = 3, a connected one with another error 0 + 4 = 4.
    // VmStateImageExpression works out the same numbers in SQL, so the two must change together.
    return base + (machineError ? 2 : 4);
}

QString sqlTextLiteral(const QString& text)
{
    QString quoted = text;
    // Doubling the quote keeps it inside the literal: O'K becomes 'O''K'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString terminalUpdateExpression()
{
    const QString a = sqlTextLiteral(Translate(QStringLiteral("Автоматически")));
    const QString b = sqlTextLiteral(Translate(QStringLiteral("Отключено")));
    // Coalesce replaces only null with the word for disabled; a version other than '0' is shown as
    // it is.
    return QStringLiteral("case when T.preffered_sw_version = '0' then ") + a
        + QStringLiteral(" else coalesce(T.preffered_sw_version, ") + b + QStringLiteral(") ") + QStringLiteral("end");
}

QString boardUpdateExpression()
{
    const QString a = sqlTextLiteral(Translate(QStringLiteral("Автоматически")));
    const QString b = sqlTextLiteral(Translate(QStringLiteral("Отключено")));
    // The test for '3.0' must come first, because '3.0' is also greater than ''. With no else
    // branch, a null or empty hardware version gives null.
    return QStringLiteral("case when T.bc_hardware_version = '3.0' then case when T.preffered_bc_sw_version = '0' then ")
        + a + QStringLiteral(" else coalesce(T.preffered_bc_sw_version, ") + b + QStringLiteral(") end ")
        + QStringLiteral(" when T.bc_hardware_version > ''    then case when T.preffered_pm_sw_version = '0' then ") + a
        + QStringLiteral(" else coalesce(T.preffered_pm_sw_version, ") + b + QStringLiteral(") end ")
        + QStringLiteral("end");
}

bool evaDtsCodeCheckApplies(int protocolId, bool oldModelSet, bool newModelSet)
{
    return (protocolId == 3 || protocolId == 4) && oldModelSet && newModelSet;
}

QString evaDtsCodeWarning(const QString& newCode, const QString& oldCode)
{
    if (newCode == oldCode)
        return QString();
    // Each code stands in quotes on a line of its own. The new code comes first, in the order of
    // the % marks, and only it is followed by a line break, as the sentence goes on after it.
    const QString lead = QStringLiteral("\r\n   '");
    return TranslateFmt(QStringLiteral("Предупреждение: код EVA-DTS выбранной модели ТА % отличается от кода "
                                       "установленной ранее модели %."),
                        {lead + newCode + QStringLiteral("'\r\n"), lead + oldCode + u'\''});
}

} // namespace zx

#include "analysis/AnalysisServices.h"

#include "analysis/downtime/fmVmError.h"
#include "analysis/fmSummaryDialog.h"
#include "analysis/fmUserField.h"
#include "analysis/pivot/fmSummary.h"
#include "mainwindow/MainServices.h"

#include <QString>

namespace zx {

void InstallAnalysisSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("analysis"), [](const TSubsystemContext& context) {
        TfmUserField::install();
        // The pivot dialog asks the field types on the main connection.
        TfmSummaryDialog::setConnection(context.client);
        // The pivot window: the lists' "Сводная таблица" and the pinned
        // report buttons of "Анализ".
        if (context.client)
            TfmSummary::install(*context.client);
        registerVmError(context.owner);
    });
}

void UninstallAnalysisSubsystem()
{
    UnregisterSubsystemInstaller(QStringLiteral("analysis"));
    TfmUserField::uninstall();
    TfmSummary::uninstall();
    TfmSummaryDialog::setConnection(nullptr);
}

} // namespace zx

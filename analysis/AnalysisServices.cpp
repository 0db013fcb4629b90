#include "analysis/AnalysisServices.h"

#include "analysis/fmSummaryDialog.h"
#include "analysis/fmUserField.h"
#include "analysis/sales/fmPointAnalysis.h"
#include "analysis/sales/fmVmAnalysis.h"
#include "mainwindow/MainServices.h"

#include <QString>

namespace zx {

void InstallAnalysisSubsystem()
{
    RegisterSubsystemInstaller(QStringLiteral("analysis"), [](const TSubsystemContext& context) {
        TfmUserField::install();
        // The pivot dialog asks the field types on the main connection; the
        // pivot itself is not installed yet, so the lists' "Сводная таблица"
        // still answers that it is unavailable.
        TfmSummaryDialog::setConnection(context.client);
        // The sales analysis the machine and point windows already offer.
        registerVmAnalysis(context.owner);
        registerPointAnalysis(context.owner);
    });
}

void UninstallAnalysisSubsystem()
{
    UnregisterSubsystemInstaller(QStringLiteral("analysis"));
    TfmUserField::uninstall();
    TfmSummaryDialog::setConnection(nullptr);
}

} // namespace zx

#include "appserver/ParamsReportTask.h"

#include "core/services/StepFormats.h"
#include "core/text/Error.h"

namespace zx {

void TParamsReportTask::run(TStepRun& run)
{
    int count = 0;
    for (const TStepParam& p : run.params()) {
        const QString type = p.type.toLower();
        // A value the type cannot be read as fails the run where it stands.
        if (!p.value.isEmpty()
            && (type == u"integer" || type == u"double" || type == u"date" || type == u"datetime" || type == u"time"))
            StepNumberFromText(p.value);
        QString shown = p.value;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral(", "));
        run.step(QStringLiteral("%1 = %2").arg(p.name, shown));
        ++count;
    }
    run.log(QStringLiteral("Параметров получено: %1").arg(count));
}

} // namespace zx

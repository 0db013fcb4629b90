// The start of a task on demand, shared by the monitor and the service plan.

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "tasks/steps/StepStart.h"
#include "tasks/steps/fmStepMonitor.h"
#include "tasks/steps/fmStepParamDialog.h"

#include <QDomDocument>
#include <QTextStream>

namespace zx {

bool TfmStepMonitor::runStep(int taskId, const QString& name, bool async, const QString& typeName)
{
    constexpr int kRunTimeoutSec = 30;
    TJClient& client = TCardContext::requireConnection();
    TSystemRequests requests(client);
    const QString params =
        requests.selectValue(QStringLiteral("select params from tbStep where id = ") + QString::number(taskId),
                             kRunTimeoutSec)
            .toString();
    QDomDocument a;
    // A text that is no XML holds no parameters: the task starts after the
    // plain question, as one without any.
    if (!params.trimmed().isEmpty())
        a.setContent(params);
    const QDomElement root = a.documentElement();
    if (!root.isNull() && StepStartAsksParams(root)) {
        const std::vector<TStepParam> b = ReadStepParamList(requests.getStepParamValues(taskId, kRunTimeoutSec));
        const QString caption = Translate(QStringLiteral("Запуск задачи ")) + QLatin1Char('"') + name
                                + QStringLiteral(" - ") + typeName + QLatin1Char('"');
        TfmStepParamDialog dialog(client, root, b, caption);
        if (TfmStepParamDialog::execDialog()(dialog) != QDialog::Accepted)
            return false;
        QString text;
        QTextStream out(&text);
        root.save(out, 2);
        requests.startStep(taskId, text, async, kRunTimeoutSec);
        return true;
    }
    if (!AskOkCancelFmt(QStringLiteral("Задача \"% - %\" будет запущена."), {name, typeName}))
        return false;
    requests.startStep(taskId, QString(), async, kRunTimeoutSec);
    return true;
}

} // namespace zx

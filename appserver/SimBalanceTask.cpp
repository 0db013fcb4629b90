/*
 * Finds the terminals whose SIM card has one of the chosen profiles and asks the kernel for each
 * one's balance in turn. The list is read completely in a first transaction, and each request then
 * gets a transaction of its own. Progress, answers and errors go to the run's log.
 */
#include "appserver/SimBalanceTask.h"

#include "core/services/KernelKinds.h"
#include "core/text/Error.h"

#include <QStringList>

namespace zx {

void TSimBalanceTask::run(TStepRun& run)
{
    const std::vector<qint64> profiles = StepListIds(QStringLiteral("Profiles"), run.value(QStringLiteral("Profiles")));
    // Without this check an empty choice would put "in ()" into the query, which is not valid SQL.
    if (profiles.empty())
        throw Error(QStringLiteral("Не выбраны профили SIM-карт."));
    if (!run.kernel())
        throw Error(QStringLiteral("Сервер не связан с терминалами: балансы запросить нельзя."));
    QStringList ids;
    for (const qint64 id : profiles)
        ids << QString::number(id);
    std::vector<std::pair<int, QString>> terminals;
    {
        TFbTransaction tr = run.db().startTransaction();
        // The ids are whole numbers, read as such: nothing else reaches the text.
        for (const TFbRow& row : run.db().select(
                 tr, "select t.id, sc.phone from tbTerminal t join tbSimCard sc on sc.id = t.simCard_id "
                     "where t.isDeleted = 0 and sc.simProfile_id in (" + ids.join(QLatin1Char(',')).toLatin1() +
                         ") order by t.id"))
            terminals.emplace_back(row[0].toInt(), row[1].isNull() ? QString() : row[1].toString());
        // The rows are already copied into terminals, so no read transaction stays open during the
        // kernel calls.
        tr.commit();
    }
    run.log(QStringLiteral("Терминалов с SIM-картами этих профилей: %1").arg(terminals.size()));
    int asked = 0;
    QString lastError;
    for (const auto& [terminalId, phone] : terminals) {
        run.step(QStringLiteral("Терминал %1 %2").arg(terminalId).arg(phone));
        try {
            // Opened inside the try, so an error on one terminal leaves the requests committed
            // before it in place.
            TFbTransaction tr = run.db().startTransaction();
            const std::vector<TJValue> answer = run.kernel()->call(kernel::kRequestSimBalance, {TJValue(terminalId)}, tr);
            tr.commit();
            run.log(answer.empty() ? QStringLiteral("Запрос отправлен: терминал ответит, когда выйдет на связь.")
                                   : answer.front().toString());
            ++asked;
        } catch (const Error& e) {
            lastError = e.message();
            run.logError(QStringLiteral("Терминал %1: %2").arg(terminalId).arg(e.message()));
        }
    }
    // With five terminals and five errors the run fails with the last message; one success is
    // enough to pass. Finding no terminals is not a failure.
    if (asked == 0 && !terminals.empty())
        throw Error(QStringLiteral("Баланс не запрошен ни у одного терминала: %1").arg(lastError));
}

} // namespace zx

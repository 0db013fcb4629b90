/*
 * Reposts a period as a server step by playing the client's part: it builds a start request, then
 * polls TRepostingRequests until the run's record shows a finish time. Progress goes to the step
 * between polls, a recorded error is thrown as Error, and a stop is first turned into a cancel
 * request.
 */
#include "appserver/RepostingTask.h"

#include "appserver/RepostingRequests.h"

#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <optional>

namespace zx {

void TRepostingTask::run(TStepRun& run)
{
    const QDateTime from = run.dateTime(QStringLiteral("DateFrom"));
    const QDateTime to = run.dateTime(QStringLiteral("DateTo"));
    if (!from.isValid())
        throw Error(QStringLiteral("Не указано начало периода."));
    const qint64 firm = run.integer(QStringLiteral("Firm"), 0);
    const bool postUnposted = run.flag(QStringLiteral("PostUnposted"));

    TServerRequest start;
    start.kind = TRequestFamily::kStartReposting;
    // Start mode is fixed at 0, a given date. A valid DateTo gives end mode 0, otherwise mode 1
    // with day zero as filler; kinds is 2 with PostUnposted and 0 without.
    start.params = {TJValue(0), TJValue::fromDateTime(from), TJValue(to.isValid() ? 0 : 1),
                    to.isValid() ? TJValue::fromDateTime(to) : TJValue::fromDays(0), TJValue(postUnposted ? 2 : 0)};
    // A firm makes this a run with a condition, which settles no posting break.
    if (firm > 0)
        start.params.push_back(TJValue(QStringLiteral("Main.firm_id = %1").arg(firm)));

    // Started on first use, then committed and reset after each request, so no transaction stays
    // open from one poll to the next.
    std::optional<TFbTransaction> tr;
    const auto transaction = [&]() -> TFbTransaction& {
        if (!tr)
            tr.emplace(run.db().startTransaction());
        return *tr;
    };
    TStatementLimits limits;
    int processId = 0;
    {
        TRepostingRequests requests(run.db(), transaction, limits);
        processId = requests.start(start).at(0).toInt();
        if (tr) {
            tr->commit();
            tr.reset();
        }
    }
    run.log(QStringLiteral("Перепроведение документов с %1%2")
                .arg(from.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                     to.isValid() ? QStringLiteral(" по ") + to.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                                  : QString()));

    TServerRequest poll;
    poll.kind = TRequestFamily::kRepostingInfo;
    poll.params = {TJValue(processId)};
    for (;;) {
        bool stop = false;
        // The exception is held back so that the run can be cancelled and its break settled;
        // TStepStopped is thrown again once the record shows it finished.
        try {
            run.checkStop();
        } catch (const TStepStopped&) {
            stop = true;
        }
        if (stop)
            poll.kind = TRequestFamily::kCancelReposting;
        TRepostingRequests requests(run.db(), transaction, limits);
        const std::vector<TJValue> info = requests.progress(poll);
        if (tr) {
            tr->commit();
            tr.reset();
        }
        // total, done, table, id, number, date, started, finished, error
        const bool finished = info.at(7).type() == TJValueType::DateTime && info.at(7).toDouble() != 0;
        // Comes before the error check, so a stopped step ends as stopped even if the record holds
        // an error.
        if (stop && finished)
            throw TStepStopped{};
        if (finished) {
            const QString error = info.at(8).toString();
            if (!error.isEmpty())
                throw Error(error);
            run.log(QStringLiteral("Перепроведено документов: %1 из %2").arg(info.at(1).toInt()).arg(info.at(0).toInt()));
            return;
        }
        if (!stop)
            run.step(QStringLiteral("Перепроведено %1 из %2").arg(info.at(1).toInt()).arg(info.at(0).toInt()));
    }
}

} // namespace zx

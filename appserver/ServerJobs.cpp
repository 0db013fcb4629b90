#include "appserver/ServerJobs.h"

#include "appserver/RequestHandlers.h"

#include <QDateTime>

namespace zx {

namespace {

constexpr int kDocumentsPerRun = 8;
constexpr int kReferencesPerRun = 12;
constexpr int kTaskSteps = 3;

TJValue now()
{
    return TJValue::fromDateTime(QDateTime::currentDateTime());
}

TJValue noDate()
{
    return TJValue::fromDays(0);
}

} // namespace

TServerJobs& TServerJobs::instance()
{
    static TServerJobs jobs;
    return jobs;
}

TServerJobs::TRun& TServerJobs::run(int processId)
{
    auto it = m_runs.find(processId);
    if (it == m_runs.end())
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Процесс %1 не найден на сервере.").arg(processId));
    return *it;
}

int TServerJobs::startReposting(const QString& condition)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    m_runs.insert(id, {0, false, 0, condition});
    return id;
}

std::vector<TJValue> TServerJobs::repostingInfo(int processId, bool cancel)
{
    std::lock_guard lock(m_mutex);
    TRun& r = run(processId);
    if (cancel && r.step < kSteps)
        r.cancelled = true;
    else if (!r.cancelled && r.step < kSteps)
        ++r.step;
    const bool finished = r.cancelled || r.step >= kSteps;
    const int posted = kDocumentsPerRun * r.step / kSteps;
    return {TJValue(kDocumentsPerRun),
            TJValue(posted),
            TJValue(0),
            TJValue(0),
            TJValue(posted > 0 ? QString::number(posted) : QString()),
            posted > 0 ? now() : noDate(),
            noDate(),
            finished ? now() : noDate(),
            TJValue(r.cancelled ? QStringLiteral("Перепроведение прервано пользователем.") : QString())};
}

int TServerJobs::startMerge(int tableId, qint64 firstId, qint64 secondId)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    m_runs.insert(id, {0, false, tableId, QStringLiteral("%1 <- %2").arg(firstId).arg(secondId)});
    return id;
}

std::vector<TJValue> TServerJobs::mergeInfo(int processId, bool cancel)
{
    std::lock_guard lock(m_mutex);
    TRun& r = run(processId);
    if (cancel && r.step < kSteps)
        r.cancelled = true;
    else if (!r.cancelled && r.step < kSteps)
        ++r.step;
    const bool finished = r.cancelled || r.step >= kSteps;
    const QString status = r.cancelled ? QStringLiteral("Объединение прервано")
                           : finished  ? QStringLiteral("Объединение завершено")
                                       : QStringLiteral("Замена ссылок");
    return {TJValue(status),
            TJValue(kReferencesPerRun),
            TJValue(kReferencesPerRun * r.step / kSteps),
            TJValue(r.tableId),
            TJValue(r.subject),
            noDate(),
            noDate(),
            finished ? now() : noDate(),
            TJValue(r.cancelled ? QStringLiteral("Объединение прервано пользователем.") : QString())};
}

void TServerJobs::startTask(int taskId, const QString& paramXml)
{
    std::lock_guard lock(m_mutex);
    TTask& t = m_tasks[taskId];
    t.paramXml = paramXml;
    t.step = 0;
    t.stopped = false;
}

int TServerJobs::startTaskByType(int taskTypeId, const QString& name, const QString& valuesXml)
{
    std::lock_guard lock(m_mutex);
    // Task ids of their own range, so they never meet the ids of stored tasks.
    const int id = 100000 + m_nextId++;
    m_tasks.insert(id, {name.isEmpty() ? QStringLiteral("Задача типа %1").arg(taskTypeId) : name, valuesXml, 0, false});
    return id;
}

void TServerJobs::stopTask(int taskId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_tasks.find(taskId);
    if (it == m_tasks.end())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Задача %1 не запущена.").arg(taskId));
    it->stopped = true;
}

QString TServerJobs::lastMessage(int taskId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_tasks.find(taskId);
    if (it == m_tasks.end())
        return {};
    QString text;
    if (it->stopped) {
        text = QStringLiteral("Задача остановлена");
    } else if (it->step < kTaskSteps) {
        ++it->step;
        text = QStringLiteral("Шаг %1 из %2").arg(it->step).arg(kTaskSteps);
    } else {
        text = QStringLiteral("Задача выполнена");
    }
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QLatin1Char('\t') + text;
}

QString TServerJobs::paramValues(int taskId) const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.value(taskId).paramXml;
}

QString TServerJobs::exchangePlan(int planId) const
{
    std::lock_guard lock(m_mutex);
    return m_plans.value(planId);
}

void TServerJobs::setExchangePlan(int planId, const QString& xml)
{
    std::lock_guard lock(m_mutex);
    m_plans.insert(planId, xml);
}

int TServerJobs::queueMessage()
{
    std::lock_guard lock(m_mutex);
    return m_nextId++;
}

} // namespace zx

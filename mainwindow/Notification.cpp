#include "mainwindow/Notification.h"

#include <algorithm>

namespace zx {

TNotification::TNotification(const TJClient* connection)
    : m_worker(connection, [](TWorkerThread& worker) {
          // The checks of the queue are made by the notification windows
          // when they come; until then the thread only waits to be ended.
          while (worker.sleepMs(TWorkerThread::kSleepStepMs)) {
          }
      })
{
}

TNotification::~TNotification()
{
    m_worker.terminate();
    m_worker.waitFor();
}

std::vector<TNotificationItem>::iterator TNotification::findLocked(TNotificationKind kind, int id)
{
    return std::find_if(m_items.begin(), m_items.end(),
                        [&](const TNotificationItem& item) { return item.kind == kind && item.id == id; });
}

void TNotification::addUnlessQueued(TNotificationItem item)
{
    std::lock_guard lock(m_lock);
    if (findLocked(item.kind, item.id) == m_items.end())
        m_items.push_back(std::move(item));
}

void TNotification::replace(TNotificationItem item)
{
    std::lock_guard lock(m_lock);
    const auto found = findLocked(item.kind, item.id);
    if (found != m_items.end())
        m_items.erase(found);
    m_items.push_back(std::move(item));
}

void TNotification::remove(TNotificationKind kind)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_items, [&](const TNotificationItem& item) { return item.kind == kind; });
}

void TNotification::addNewSoftwareItem(const QString& text, std::function<void(const QString&)> onClick)
{
    TNotificationItem item;
    item.kind = TNotificationKind::NewSoftware;
    item.text = text;
    item.onClick = std::move(onClick);
    addUnlessQueued(std::move(item));
}

void TNotification::removeNewSoftwareItem()
{
    remove(TNotificationKind::NewSoftware);
}

void TNotification::addNewTerminalItem(const QString& text, const QString& cardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::NewTerminal;
    item.text = text;
    item.cardInterface = cardInterface;
    addUnlessQueued(std::move(item));
}

void TNotification::removeNewTerminalItem()
{
    remove(TNotificationKind::NewTerminal);
}

void TNotification::addNewVmItem(const QString& text, const QString& cardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::NewVm;
    item.text = text;
    item.cardInterface = cardInterface;
    addUnlessQueued(std::move(item));
}

void TNotification::removeNewVmItem()
{
    remove(TNotificationKind::NewVm);
}

void TNotification::addFnStateItem(const QString& listInterface, const QString& cardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::FnState;
    item.listInterface = listInterface;
    item.cardInterface = cardInterface;
    addUnlessQueued(std::move(item));
}

void TNotification::removeFnStateItem()
{
    remove(TNotificationKind::FnState);
}

void TNotification::addPointAuditItem(int pointId, const QString& pointName, const QDateTime& requestTime,
                                      const QString& pointCardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::PointAudit;
    item.id = pointId;
    item.text = pointName;
    item.requestTime = requestTime;
    item.cardInterface = pointCardInterface;
    replace(std::move(item));
}

void TNotification::addTotalAuditItem(const QString& auditListInterface, const QDateTime& requestTime)
{
    TNotificationItem item;
    item.kind = TNotificationKind::TotalAudit;
    item.requestTime = requestTime;
    item.listInterface = auditListInterface;
    addUnlessQueued(std::move(item));
}

void TNotification::addVmAuditItem(int vmId, const QString& vmName, const QDateTime& requestTime,
                                   const QString& auditCardInterface, const QString& vmCardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::VmAudit;
    item.id = vmId;
    item.text = vmName;
    item.requestTime = requestTime;
    item.listInterface = auditCardInterface;
    item.vmCardInterface = vmCardInterface;
    replace(std::move(item));
}

void TNotification::addSMSSendItem(int smsId, const QString& phone, const QString& cardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::SMSSend;
    item.id = smsId;
    item.text = phone;
    item.cardInterface = cardInterface;
    addUnlessQueued(std::move(item));
}

void TNotification::addSMSStatusItem(int smsId, const QString& text, const QString& cardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::SMSStatus;
    item.id = smsId;
    item.text = text;
    item.cardInterface = cardInterface;
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(item));
}

void TNotification::addPmTuningItem(int docId, const QString& text, const QString& cardInterface)
{
    TNotificationItem item;
    item.kind = TNotificationKind::PmTuning;
    item.id = docId;
    item.text = text;
    item.cardInterface = cardInterface;
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(item));
}

std::vector<TNotificationItem> TNotification::items() const
{
    std::lock_guard lock(m_lock);
    return m_items;
}

bool TNotification::isQueued(TNotificationKind kind, int id) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const TNotificationItem& item) { return item.kind == kind && item.id == id; });
}

} // namespace zx

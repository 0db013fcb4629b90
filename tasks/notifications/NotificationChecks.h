#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace zx {

class TJClient;
class TNotificationQueue;
struct TNotificationItem;

// What the screen notifications' checks read: the server through the
// notification thread's connection, or a fake with its own clock in tests.
class TNotificationSource {
public:
    virtual ~TNotificationSource() = default;
    // The first field of the first row; an invalid QVariant for no row or a
    // null.
    virtual QVariant value(const QString& sql) = 0;
    // Every row, its fields in the order the query names them; nulls as
    // invalid QVariants.
    virtual QList<QVariantList> rows(const QString& sql) = 0;
    // The text of an available program update; empty for none.
    virtual QString checkUpdate() = 0;
    virtual QDateTime now() = 0;
};

// The source over a connection, its queries with a time-out of 30 s.
class TClientNotificationSource : public TNotificationSource {
public:
    explicit TClientNotificationSource(TJClient& client) : m_client(client) {}
    QVariant value(const QString& sql) override;
    QList<QVariantList> rows(const QString& sql) override;
    QString checkUpdate() override;
    QDateTime now() override { return QDateTime::currentDateTime(); }

private:
    TJClient& m_client;
};

// One turn of a queued check: true when its popup is to be shown, with the
// item's shown text, the interface its icon opens and that interface's key
// set. What the check learns (the last id seen, the machines expected, the
// storages reported) stays in the item for its next turn. A failing query
// raises and leaves the item as it was before that query.
bool CheckNotificationItem(TNotificationItem& item, TNotificationSource& source, TNotificationQueue& queue);

// The seconds a request has waited, rounded to the nearest one.
qint64 SecondsSince(const QDateTime& requestTime, const QDateTime& now);

// The fiscal-storage query, leaving out the storages already reported.
QString FnStateSql(const QStringList& reportedSerials);

} // namespace zx

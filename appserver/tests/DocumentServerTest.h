#pragma once

#include "appserver/tests/ServerTestKit.h"
#include "core/connection/JClient.h"
#include "core/wire/JValue.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace zx::test {

// A moment and a day as SQL literals, quoted.
QString SqlMoment(const QDateTime& dt);
QString SqlDay(const QDate& d);

// A batch movement written straight into the warehouse register, as if a
// receipt had posted it: the rules under test draw on it.
struct WarehouseBatch {
    int warehouse = 0;
    // The batch's journal key ("<table id>-<id>" of its receipt, or any
    // text the test tells batches apart by).
    QString journal;
    int item = 14; // chips
    // Expiry that many days from the demo's today; 0: none.
    int keepingDays = 0;
    double cost = 0;
    double in = 0;
    double out = 0;
    // Moment: that many days from the demo's today, at 10:00.
    int days = -30;
    int firm = 1;
};

// A suite of the server's document rules: its tests save documents as the
// cards do and read what the rules moved, each in warehouses, operators or
// documents of its own, so one server serves the suite.
class DocumentServerTest : public SharedServerTest {
public:
    void SetUp() override { client = s_server->client(); }

    void exec(const QString& sql);
    QString value(const QString& sql);
    QString tableId(const char* name);

    void addWarehouse(int id, const QString& name);
    void addBatch(const WarehouseBatch& b);

    // Saves a document as the card does, with the header fields given, and
    // returns its id (id < 0: a new one); the server posts it as it saves it.
    qint64 save(const char* table, qint64 id, const std::vector<std::pair<const char*, TJValue>>& fields);
    void repost(const char* table, qint64 id) { save(table, id, {{"isActual", TJValue(1)}}); }

protected:
    std::unique_ptr<TJClient> client;
};

} // namespace zx::test

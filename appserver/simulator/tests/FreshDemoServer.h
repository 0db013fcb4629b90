#pragma once

// A fresh demo server per test, for suites that change the demo's rows
// (its cash registers and receipts): a client and the kernel calls over it,
// and the database read and written directly beside them.

#include "appserver/base/FbDatabase.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/connection/JClient.h"
#include "core/services/KernelAPI.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zx::test {

class FreshDemoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.prepare(client);
        db = TFbDatabase::attach(server.server().databaseTarget());
    }
    void TearDown() override { db.reset(); }

    // The first row's values separated by spaces, "null" for an empty one.
    QString row(const QString& sql)
    {
        TFbTransaction tr = db->startTransaction();
        const std::vector<TFbRow> rows = db->select(tr, sql.toUtf8());
        if (rows.empty())
            return QStringLiteral("<no row>");
        QStringList parts;
        for (const TJValue& v : rows.front())
            parts << (v.isNull() ? QStringLiteral("null") : v.toString());
        return parts.join(u' ');
    }
    void exec(const char* sql)
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, sql);
        tr.commit();
    }
    void exec(const QString& sql) { exec(sql.toUtf8().constData()); }
    // One pass of the simulated devices; how many of them acted.
    int step() { return server.server().stepDevices(); }

    InProcessServer server;
    TJClient client;
    TKernelAPI api{&client};
    std::unique_ptr<TFbDatabase> db;
};

} // namespace zx::test

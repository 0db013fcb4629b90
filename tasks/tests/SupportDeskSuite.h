#pragma once

#include "core/connection/JClient.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerFixture.h"

#include <QString>

#include <gtest/gtest.h>

namespace zx::test {

// A suite over one zx-server --support of its own (its demo desk, the
// faults on), with a client logged in as the customers' programs log in.
class SupportDeskSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desk() = new ServerProcess;
        started() = desk()->start({QStringLiteral("--support"), QStringLiteral("--faults")}, true);
    }
    static void TearDownTestSuite()
    {
        delete desk();
        desk() = nullptr;
    }
    static ServerProcess*& desk()
    {
        static ServerProcess* server = nullptr;
        return server;
    }
    static bool& started()
    {
        static bool ok = false;
        return ok;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started()) << desk()->error().toStdString();
        PrepareClient(client, desk()->portText(), QStringLiteral("zx-support"), QStringLiteral("zx-support"));
    }
    QString value(const QString& sql) { return FirstRowText(client, sql); }

    TJClient client;
};

} // namespace zx::test

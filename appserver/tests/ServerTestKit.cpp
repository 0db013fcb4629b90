#include "appserver/tests/ServerTestKit.h"

#include "appserver/Schema.h"
#include "appserver/base/FbDatabase.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Hashes.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QStringList>

#include <mutex>

#include <gtest/gtest.h>

namespace zx::test {

namespace {

const QString kSqlRoot = zx::test::SourceDir() + QStringLiteral("/appserver");

TServerConfig baseConfig(const QString& dataDir)
{
    TServerConfig c;
    c.dataDir = dataDir;
    c.schemaDir = kSqlRoot + QStringLiteral("/schema");
    c.demoDir = kSqlRoot + QStringLiteral("/demo");
    c.demo = true;
    // As the suite's servers do: see testsupport/ServerFixture.cpp.
    if (qEnvironmentVariableIsSet("ZX_DEMO_TODAY"))
        c.demoToday = QDate::fromString(qEnvironmentVariable("ZX_DEMO_TODAY"), Qt::ISODate);
    c.port = 0;
    // The kit is the tests' own server: switches and record on.
    c.faults = true;
    c.record = true;
    return c;
}

// Running every script for each server would make each test slow; the
// template is built once and copied.
QString templateDatabase()
{
    static QTemporaryDir dir;
    static std::once_flag once;
    std::call_once(once, [] { TZxServer::prepareData(baseConfig(dir.path())); });
    return TZxServer::databasePath(dir.path());
}

int typeNumberOf(const TJValue& v)
{
    switch (v.type()) {
    case TJValueType::Text:
        return 12;
    case TJValueType::Int8:
    case TJValueType::Int16:
        return 5;
    case TJValueType::Int32:
        return 4;
    case TJValueType::Int64:
        return -5;
    case TJValueType::Bool:
        return 16;
    case TJValueType::DateTime:
        return 93;
    case TJValueType::Single:
    case TJValueType::Double:
    case TJValueType::UInt32:
        return 6;
    default:
        return 1111;
    }
}

} // namespace

QDateTime DemoNow()
{
    static const QDateTime at = [] {
        auto db = TFbDatabase::attach(templateDatabase());
        return DemoAnchor(*db);
    }();
    return at;
}

InProcessServer::InProcessServer(const std::function<void(TServerConfig&)>& adjust)
{
    if (!QFile::copy(templateDatabase(), TZxServer::databasePath(m_dir.path())))
        throw Error(QStringLiteral("Cannot copy the template database."));
    TServerConfig config = baseConfig(m_dir.path());
    // The copy's statistics are the template's, counted when it was made.
    config.refreshStatistics = false;
    // Nor journal triggers or rows missing: the template got them when it was made.
    config.checkDocumentMachinery = false;
    if (adjust)
        adjust(config);
    m_server = std::make_unique<TZxServer>(config);
    m_server->start();
}

InProcessServer::~InProcessServer()
{
    m_server->stop();
}

void InProcessServer::prepare(TJClient& client, const QString& login, const QString& password) const
{
    PrepareClient(client, portText(), login, password);
}

std::unique_ptr<TJClient> InProcessServer::client(const QString& login, const QString& password) const
{
    auto c = std::make_unique<TJClient>();
    prepare(*c, login, password);
    return c;
}

QStringList RegisterRows(TJTransport& connection, const QString& registerTable, const QString& condition)
{
    RecordingSink sink;
    Select(connection, sink, QStringLiteral("select * from %1 where %2").arg(registerTable, condition));
    const int idColumn = sink.column(QStringLiteral("id"));
    QStringList lines;
    for (const auto& row : sink.rows) {
        QStringList cells;
        for (size_t i = 0; i < row.size(); ++i) {
            if (int(i) != idColumn)
                cells << (row[i].isNull() ? QStringLiteral("-") : row[i].toString());
        }
        lines << cells.join(u'|');
    }
    lines.sort();
    return lines;
}

void Select(TJTransport& connection, RecordingSink& sink, const QString& sql, const std::vector<TJValue>& params)
{
    connection.clearBatch();
    TRequest* r = connection.addRequest(1);
    r->addParam(TJValue(sql));
    r->addParam(TJValue(int(params.size())));
    for (const TJValue& p : params) {
        r->addParam(TJValue(typeNumberOf(p)));
        r->addParam(p);
    }
    r->addDataset(&sink);
    connection.execute(30);
}

void ExecSql(TJTransport& connection, const QString& sql)
{
    connection.clearBatch();
    connection.addRequest(2)->addParam(TJValue(sql));
    connection.execute(30);
}

QString StoredPassword(const QString& login, const QString& password)
{
    return MD5DigestToHex(MD5Buffer(toCp1251(login.toLower()) + toCp1251(password))).toLower();
}

} // namespace zx::test

namespace {

// The engine's threads are stopped once every test of the program is done.
class TEngineShutdown : public ::testing::Environment {
public:
    void TearDown() override { zx::TFbDatabase::shutdownEngine(); }
};

const auto* const kEngineShutdown = ::testing::AddGlobalTestEnvironment(new TEngineShutdown);

} // namespace


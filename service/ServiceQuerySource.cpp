#include "service/ServiceQuerySource.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "service/ServiceCardRules.h"

namespace zx {

TJTransport& TConnectionServiceQuerySource::connection() const
{
    if (!m_connection)
        throw Error(QStringLiteral("Нет соединения с сервером."));
    return *m_connection;
}

void TConnectionServiceQuerySource::selectTables(const std::vector<TQuery>& queries)
{
    TJTransport& client = connection();
    std::vector<TQueryDataset*> datasets;
    datasets.reserve(queries.size());
    for (const TQuery& q : queries) {
        q.into->close();
        q.into->setJClient(&client);
        q.into->SQL = q.sql.split(QLatin1Char('\n'));
        q.into->clearParams();
        for (const TJValue& p : q.params)
            q.into->addParam(p, TFieldType::DateTime);
        datasets.push_back(q.into);
    }
    TSystemRequests(client).selectTables(datasets, 30);
}

TJValue TConnectionServiceQuerySource::selectValue(const QString& sql)
{
    return TSystemRequests(connection()).selectValue(sql, 30);
}

QVariant TConnectionServiceQuerySource::currencyRate(qint64 currencyId, const QDateTime& at)
{
    return getCurrencyRate(connection(), currencyId, at);
}

int TConnectionServiceQuerySource::docVmServiceTableId()
{
    auto* client = dynamic_cast<TJClient*>(&connection());
    if (!client)
        return 0;
    const TTableStructure* table = DatabaseStructureOf(*client).findTable(QStringLiteral("tbDocVmService"));
    return table ? table->table_id : 0;
}

} // namespace zx

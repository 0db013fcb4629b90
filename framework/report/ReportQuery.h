#pragma once

#include "core/data/JTable.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TReport;
class TReportDatabase;

// A report query ("J Query"): its rows come from the application server
// through a client dataset, whose SQL it keeps in step with its own. The
// parameters follow the "?" markers of the SQL ("par1", "par2"...), each with
// a type and an expression the report evaluates before every open.
class TReportQuery {
public:
    struct TParam {
        QString name;
        TFieldType dataType = TFieldType::Unknown;
        QString expression;
        TJValue value;
    };

    // Bound to the default connection of the global report palette.
    explicit TReportQuery(TReport* report = nullptr, const QString& name = QString());
    ~TReportQuery();
    TReportQuery(const TReportQuery&) = delete;
    TReportQuery& operator=(const TReportQuery&) = delete;

    static QString description() { return QStringLiteral("J Query"); }

    QString name;
    TReport* report() const { return m_report; }
    TJTable& dataSet() { return m_table; }

    // ---- SQL. Setting it closes the dataset, frees its fields, prepares it
    // on the server (30 s) when there is a connection and rebuilds the
    // parameters, keeping the old expressions by position.
    const QString& sql() const { return m_sql; }
    void setSql(const QString& sql);
    std::vector<TParam>& params() { return m_params; }
    const std::vector<TParam>& params() const { return m_params; }

    // ---- Connection.
    TReportDatabase* database() const { return m_database; }
    // The dataset's connection becomes the database's, or with none the
    // global palette's default connection (none without a palette).
    void setDatabase(TReportDatabase* database);
    bool isConnected() const { return m_table.JClient.get() != nullptr; }
    // Placed by the designer: bound to the report's first database object.
    void bindForDesigner();
    // Before the report starts: bound again, picking up the default connection.
    void beforeStartReport();
    // The database object is going away.
    void databaseRemoved(const TReportDatabase* database);

    // ---- Master/detail, passed to the dataset; the master fields are its
    // index fields too.
    void setMaster(TDataSet* master, const QString& masterFields, const QString& detailFields);
    const QString& masterFields() const { return m_masterFields; }
    const QString& detailFields() const { return m_detailFields; }
    const QString& indexFieldNames() const { return m_indexFieldNames; }

    // Set while a template is read: the SQL is taken without preparing it and
    // the parameters come from the template.
    bool loading = false;

    // ---- Rows.
    // The dataset's parameters from the expressions, in order.
    void updateParams();
    // Runs the query (300 s) unless the dataset is open already.
    void open();
    void close() { m_table.close(); }
    // The dataset's fields; prepares the query (30 s) when there are none yet,
    // so that the next call has them.
    QStringList fieldList();

private:
    bool designing() const;
    void prepare();

    TReport* m_report;
    TJTable m_table;
    QString m_sql;
    bool m_refreshingSql = false;
    std::vector<TParam> m_params;
    TReportDatabase* m_database = nullptr;
    QString m_masterFields, m_detailFields, m_indexFieldNames;
};

} // namespace zx

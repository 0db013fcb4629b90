/*
 * Runs a report's SQL query through its table object. New SQL text resets the table and rebuilds
 * the parameter list from what the table reports; open() later evaluates the parameter expressions
 * against the report, hands the values over in order and selects the rows. While designing,
 * parameters are sent as null and errors from preparing or opening are swallowed, so that an
 * unfinished query does not stop the editor.
 */
#include "framework/report/ReportQuery.h"

#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "framework/report/Report.h"

#include <QDateTime>

namespace zx {

namespace {

constexpr int kPrepareTimeOut = 30;
constexpr int kOpenTimeOut = 300;

TJValue toWireValue(const QVariant& v)
{
    // Null travels as an empty value, not as 0 or empty text. Types not listed below go as their
    // text.
    if (!v.isValid() || v.isNull())
        return TJValue();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return TJValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TJValue(qint64(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return TJValue(v.toDouble());
    case QMetaType::QDateTime:
        return TJValue::fromDateTime(v.toDateTime());
    case QMetaType::QDate:
        return TJValue::fromDateTime(v.toDate().startOfDay());
    default:
        return TJValue(v.toString());
    }
}

// "dd.mm.yyyy" of the locale settings as Qt writes it.
QString qtDateFormat(const QString& format)
{
    QString f = format;
    // Qt reads "mm" as minutes and "MM" as months, so "dd.mm.yyyy" has to become "dd.MM.yyyy". The
    // step after it does the same for a single "m", as in "d.m.yyyy".
    f.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    if (!f.contains(QStringLiteral("MM")) && f.contains(u'm'))
        f.replace(u'm', u'M');
    return f;
}

// The date a user typed in the locale's short format; invalid when it is none.
QDateTime dateOfText(const QString& text)
{
    const QString t = text.trimmed();
    const QDate d = QDate::fromString(t, qtDateFormat(LocaleFormatSettings().shortDateFormat));
    if (d.isValid())
        return d.startOfDay();
    // Second try, for text in the fixed pattern when the locale's own format differs.
    const QDate fixed = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return fixed.isValid() ? fixed.startOfDay() : QDateTime();
}

} // namespace

TReportQuery::TReportQuery(TReport* report, const QString& name) : name(name), m_report(report)
{
    m_table.setTrackChanges(false);
    setDatabase(nullptr);
}

TReportQuery::~TReportQuery() = default;

bool TReportQuery::designing() const
{
    return m_report && m_report->designMode;
}

void TReportQuery::setSql(const QString& sql)
{
    m_sql = sql;
    // With this flag set only the text is stored; the table and the parameters stay as they are.
    if (m_refreshingSql)
        return;
    m_table.setSqlText(sql);
    m_table.close();
    m_table.clearFields();
    // Leaves before the parameters are rebuilt, so those already held are kept during loading.
    if (loading)
        return;
    if (isConnected())
        prepare();
    // The expressions stay with the positions they had.
    std::vector<QString> oldExpressions;
    for (const auto& p : m_params)
        oldExpressions.push_back(p.expression);
    m_params.clear();
    // Matching is by position alone: the first parameter becomes par1 and takes the old first
    // expression, whatever the SQL now says there. Expressions beyond the new count are dropped.
    for (int i = 0; i < m_table.getParamCount(); ++i) {
        TParam p;
        p.name = QStringLiteral("par") + QString::number(i + 1);
        p.dataType = m_table.getParam(i).fieldType;
        if (size_t(i) < oldExpressions.size())
            p.expression = oldExpressions[size_t(i)];
        m_params.push_back(p);
    }
}

void TReportQuery::prepare()
{
    try {
        m_table.prepare(kPrepareTimeOut);
    } catch (const Error&) {
        if (!designing())
            throw;
    }
}

void TReportQuery::setDatabase(TReportDatabase* database)
{
    m_database = database;
    if (database) {
        m_table.setJClient(&database->connection());
    } else {
        // Null stands for the default database. m_database stays null, so a later call can look
        // the default up again; with no palette the table gets no client.
        TReportComponents* palette = TReportComponents::global();
        m_table.setJClient(palette ? palette->DefaultDatabase.get() : nullptr);
    }
}

void TReportQuery::bindForDesigner()
{
    if (m_report && !m_report->databases().empty())
        setDatabase(m_report->databases().front().get());
}

void TReportQuery::beforeStartReport()
{
    // Applies the same choice again, so a default database set since the last call is picked up.
    setDatabase(m_database);
}

void TReportQuery::databaseRemoved(const TReportDatabase* database)
{
    // Falls back to the default so that m_database does not point at a removed database.
    if (database == m_database)
        setDatabase(nullptr);
}

void TReportQuery::setMaster(TDataSet* master, const QString& masterFields, const QString& detailFields)
{
    m_masterFields = masterFields;
    m_detailFields = detailFields;
    m_indexFieldNames = masterFields;
    m_table.setMasterSource(master, masterFields, detailFields);
}

void TReportQuery::updateParams()
{
    // Values are matched by position, so the old ones are cleared and the new ones added in the
    // order of m_params.
    m_table.clearParams();
    for (auto& p : m_params) {
        p.value = TJValue();
        if (!p.expression.trimmed().isEmpty() && !loading && !designing() && m_report) {
            // A period typed in a filter comes as text; the server wants a date.
            for (const char* dt : {"dt_1", "dt_2"}) {
                const QString name = QLatin1String(dt);
                if (p.expression.trimmed().compare(u'<' + name + u'>', Qt::CaseInsensitive) != 0)
                    continue;
                const QVariant held = m_report->variableValue(name);
                // Only a plain variable holding text is converted. The date is written back to the
                // report, so other expressions see it as a date too, and the next run finds no
                // text to convert.
                if (m_report->hasVariable(name) && !m_report->variableIsExpression(name)
                    && held.typeId() == QMetaType::QString) {
                    const QDateTime date = dateOfText(held.toString());
                    if (date.isValid())
                        m_report->setVariable(name, date);
                }
            }
            p.value = toWireValue(m_report->evaluate(p.expression));
        }
        m_table.addParam(p.value, p.dataType);
    }
}

void TReportQuery::open()
{
    // Parameters are not evaluated again while the table is open; new values take effect after it
    // has been closed.
    if (m_table.active())
        return;
    try {
        updateParams();
        m_table.selectFromDB(kOpenTimeOut);
    } catch (const Error&) {
        if (!designing())
            throw;
    }
}

QStringList TReportQuery::fieldList()
{
    QStringList names;
    for (int i = 0; i < m_table.fieldCount(); ++i)
        names << m_table.field(i)->fieldName();
    if (m_table.fieldCount() == 0 && isConnected())
        prepare();
    return names;
}

} // namespace zx

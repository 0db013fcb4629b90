#pragma once

#include "logistics/plan/ServiceSheduleCells.h"

#include <QList>
#include <QString>

#include <array>

namespace zx {

// What the plan's statements depend on: the period (day counts), the chosen
// subdivision, the user and the subdivisions he may see.
struct TServiceSheduleQueryInput {
    double date1 = 0;
    double date2 = 0;
    int subdivisionId = 0;
    QString login;
    int userId = 0;
    // The ids of the subdivision pick list after "<Все подразделения>".
    QList<int> pickIds;
    TServiceSheduleOptions options;
};

// One statement and its date-time parameters (day counts) in marker order.
struct TServiceSheduleQuery {
    QString sql;
    QList<double> params;
};

// The statements of the service plan: point, machine, holiday, trip, VM
// service, placing, removal, service request, task, in that order.
using TServiceSheduleQueries = std::array<TServiceSheduleQuery, 9>;

class TServiceSheduleQueryBuilder {
public:
    static bool isAdmin(const QString& login);
    // The subdivisions the user may see, by name.
    static QString subdivisionListSql(const QString& login, int userId);
    // Restricts an inner join to the chosen subdivision, else (but for the
    // administrator) to those of the pick list.
    static QString subdivisionCondition(const TServiceSheduleQueryInput& input, const QString& column);
    static TServiceSheduleQueries queries(const TServiceSheduleQueryInput& input);
    // The tables a saved record of which may change the plan: those of the
    // point, holiday, trip and document statements, lower-cased.
    static QStringList listenedTables(const TServiceSheduleQueries& queries);
};

} // namespace zx

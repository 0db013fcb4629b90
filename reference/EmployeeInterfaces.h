#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// The staff: employees with their job titles and documents, and on each
// employee card what he coordinates and which points he serves on which day.
class TEmployeeInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TEmployeeInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiEmployee = nullptr;
    TFmInterface* fiEmployeeCard = nullptr;
    TFmInterface* fiAppointment = nullptr;
    TFmInterface* fiAppointmentCard = nullptr;

    // The captions of the employee card's two overview pages.
    static const QString& pageCoordinator();
    static const QString& pageOperator();
    // The kinds of identity document the card offers, untranslated.
    static QStringList passTypes();
    // The expression of a weekday column wd1 (Monday) … wd7 (Sunday): 1 when
    // the point works that day and the employee serves it then, else null.
    static QString weekdayExpression(int weekday);

    void fiEmployeeFormCreate(TFmCreateArgs& a);
    void fiEmployeeCardFormCreate(TFmCreateArgs& a);
    // Both overview pages read again for the card's employee.
    void fiEmployeeCardAfterRefresh(TFmTableArgs& a);
    void fiEmployeeCardGridDrawCell(TFmGridDrawArgs& a);
    // The chosen subdivision or point on its own card.
    void fiEmployeeCardMenuEdit(TFmMenuArgs& a);
    void fiAppointmentFormCreate(TFmCreateArgs& a);
    void fiAppointmentCardFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx

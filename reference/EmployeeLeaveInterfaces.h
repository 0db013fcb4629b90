#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Leave documents of the staff, whose working days the server counts from
// the calendar when it posts them, and the types of leave.
class TEmployeeLeaveInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TEmployeeLeaveInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiDocEmployeeLeave = nullptr;
    TFmInterface* fiDocEmployeeLeaveCard = nullptr;
    TFmInterface* fiLeaveType = nullptr;

    void fiDocEmployeeLeaveFormCreate(TFmCreateArgs& a);
    void fiDocEmployeeLeaveCardFormCreate(TFmCreateArgs& a);
    // A note of blanks is stored as none.
    void fiDocEmployeeLeaveCardBeforePost(TFmTableArgs& a);
    void fiLeaveTypeFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx

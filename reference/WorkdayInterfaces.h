#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJClient;

// The calendar of working days: kept by hand day by day, or filled by the
// server for an interval the user chooses.
class TWorkdayInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner. The fill goes
    // through the main window's kernel requests, else over connection.
    TWorkdayInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiWorkday = nullptr;

    // The list's action, untranslated.
    static const QString& actionFill();

    void fiWorkdayFormCreate(TFmCreateArgs& a);
    // A day added by hand is a working one until the user says otherwise.
    void fiWorkdayAfterInsert(TFmTableArgs& a);
    void fiWorkdayActionClick(TFmActionArgs& a);

private:
    TJClient* m_connection;
};

} // namespace zx

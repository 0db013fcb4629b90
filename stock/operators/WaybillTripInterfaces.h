#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

// "Маршруты путевых листов": every destination of every waybill (a point, a
// warehouse or a client), with its planned and real arrival, delay and
// departure. A user restricted to firms sees only the points of his firms'
// subdivisions.
class TWaybillTripInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TWaybillTripInterfaces(QObject* owner);

    TFmInterface* fiDocWaybillTrip = nullptr;

    static void fiDocWaybillTripFormCreate(TFmCreateArgs& a);
};

} // namespace zx

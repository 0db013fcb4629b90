#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// The reference lists behind the waybills: car models, cars with their usual
// driver, and the statuses of a waybill and of a delivery, which are the
// server's fixed rows the client only shows and picks from.
class TCarInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCarInterfaces(QObject* owner);

    TFmInterface* fiCarModel = nullptr;
    TFmInterface* fiCarModelCard = nullptr;
    TFmInterface* fiCar = nullptr;
    TFmInterface* fiCarCard = nullptr;
    TFmInterface* fiWaybillStatus = nullptr;
    TFmInterface* fiDeliveryStatus = nullptr;

    static void fiCarModelFormCreate(TFmCreateArgs& a);
    static void fiCarModelCardFormCreate(TFmCreateArgs& a);
    static void fiCarFormCreate(TFmCreateArgs& a);
    static void fiCarCardFormCreate(TFmCreateArgs& a);
    static void fiCarCardBeforePost(TFmTableArgs& a);
    static void fiWaybillStatusFormCreate(TFmCreateArgs& a);
    static void fiDeliveryStatusFormCreate(TFmCreateArgs& a);
};

} // namespace zx

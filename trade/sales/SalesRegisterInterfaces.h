#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

// The goods registers of the sales: "Зарезервированные товары", what
// customer requests hold back for their clients, and "Свободные остатки
// товаров", the stock less those reserves. The server writes both when it
// posts the documents; these windows only show them.
class TSalesRegisterInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TSalesRegisterInterfaces(QObject* owner);

    TFmInterface* fiRegReserve = nullptr;
    TFmInterface* fiRegFreeRest = nullptr;

    // The free rest's movements: the stock's as they are, the reserves' with
    // in and out swapped, so that a reserve takes goods out of the free rest.
    static QString freeRestSource();

    static void fiRegReserveFormCreate(TFmCreateArgs& a);
    static void fiRegFreeRestFormCreate(TFmCreateArgs& a);
};

} // namespace zx

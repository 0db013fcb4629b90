#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// The business's warehouses with their phones, hours and address.
class TWarehouseInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TWarehouseInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiWarehouse = nullptr;
    TFmInterface* fiWarehouseCard = nullptr;

    void fiWarehouseFormCreate(TFmCreateArgs& a);
    void fiWarehouseCardFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx

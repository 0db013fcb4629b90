#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// "Товары на складах": the goods in the warehouses for a period by firm,
// warehouse and goods item, and on demand by folder, expiry date and the
// document that brought the batch in, in quantity and in value (at cost, or
// at a price type chosen in the filter), over the register the server
// writes when it posts the goods documents.
class TRegWarehouseInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TRegWarehouseInterfaces(QObject* owner);

    TFmInterface* fiRegWarehouse = nullptr;

    static void fiRegWarehouseFormCreate(TFmCreateArgs& a);
};

} // namespace zx

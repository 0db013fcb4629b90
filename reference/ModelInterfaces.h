#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Manufacturers, machine kinds, machine models and container types: what the
// machine park is made of, with the audit settings of each model.
class TModelInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TModelInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiManufacturer = nullptr;
    TFmInterface* fiManufacturerCard = nullptr;
    TFmInterface* fiVMKind = nullptr;
    TFmInterface* fiVMModel = nullptr;
    TFmInterface* fiVMModelCard = nullptr;
    TFmInterface* fiContainerType = nullptr;
    TFmInterface* fiContainerTypeCard = nullptr;

private:
    TJTransport* m_connection;
};

} // namespace zx

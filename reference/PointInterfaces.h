#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// Points of sale and point types: where the machines stand, who serves them
// on which weekday, and the client and contract they are run for.
class TPointInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TPointInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiPoint = nullptr;
    TFmInterface* fiPointCard = nullptr;
    TFmInterface* fiPointType = nullptr;
    TFmInterface* fiPointTypeCard = nullptr;

    void fiPointFormCreate(TFmCreateArgs& a);
    void fiPointCardFormCreate(TFmCreateArgs& a);
    void fiPointTypeFormCreate(TFmCreateArgs& a);
    void fiPointTypeCardFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx

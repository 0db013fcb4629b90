#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// The two fixed reference lists around the service documents: the kinds of
// service (the service card's lookup) and the machines' data exchange
// protocols (the machine card's lookup). Both belong to the server.
class TVmServiceListInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    explicit TVmServiceListInterfaces(QObject* owner);

    TFmInterface* fiVmServiceKind = nullptr;
    TFmInterface* fiVmProtocol = nullptr;

    static void fiVmServiceKindFormCreate(TFmCreateArgs& a);
    static void fiVmProtocolFormCreate(TFmCreateArgs& a);
};

} // namespace zx

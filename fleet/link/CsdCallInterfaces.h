#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// The windows of the data calls: the progress of a call and the journal of
// past calls, which the server alone writes.
class TCsdCallInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCsdCallInterfaces(QObject* owner);
    ~TCsdCallInterfaces() override;

    TFmInterface* fiCSDProgress = nullptr;
    TFmInterface* fiCsdCall = nullptr;

    void fiCsdCallFormCreate(TFmCreateArgs& a);
};

} // namespace zx

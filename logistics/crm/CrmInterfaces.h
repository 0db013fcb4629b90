#pragma once

#include <QObject>

namespace zx {

class TFmInterface;

// The CRM entity interfaces, living under the main window.
class TCrmInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCrmInterfaces(QObject* owner);

    TFmInterface* fiCrmTaskCard = nullptr;
};

} // namespace zx

#pragma once

#include <QObject>

namespace zx {

class TCrmListInterfaces;
class TFmInterface;
class TMailMessageInterfaces;

// The CRM entity interfaces, living under the main window.
class TCrmInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCrmInterfaces(QObject* owner);

    TFmInterface* fiCrmTaskCard = nullptr;
    TCrmListInterfaces* lists = nullptr;
    TMailMessageInterfaces* mail = nullptr;
};

} // namespace zx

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
    // The reminders of the closing window's user go with it.
    ~TCrmInterfaces() override;

    TFmInterface* fiCrmTaskCard = nullptr;
    TFmInterface* fiCrmCalendar = nullptr;
    TCrmListInterfaces* lists = nullptr;
    TMailMessageInterfaces* mail = nullptr;
};

} // namespace zx

#pragma once

#include <QObject>

namespace zx {

// The synchronisation data module: the owner of the exchange, task and
// task-monitor entity interfaces, created after the application data module
// and before the login. Its interfaces come with the server-tasks subsystem.
class TdmSync : public QObject {
    Q_OBJECT
public:
    explicit TdmSync(QObject* parent = nullptr);
    ~TdmSync() override;

    static TdmSync* instance();
};

} // namespace zx

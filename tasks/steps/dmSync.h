#pragma once

#include <QObject>
#include <QPointer>

namespace zx {

class TCover;
class TExchangePlanInterfaces;
class TFmInterface;
struct TFmCreateArgs;

// The task lists' columns, as the list "Задачи" and the task monitor show
// them; cover is bound to a selection on tbStep.
void SetUpStepListColumns(TCover& cover);

// The synchronisation data module: the owner of the exchange, task and
// task-monitor entity interfaces, created after the application data module
// and before the login. Its interfaces are its children, so that a parameter
// naming "dmSync.fiStep" finds them.
class TdmSync : public QObject {
    Q_OBJECT
public:
    explicit TdmSync(QObject* parent = nullptr);
    ~TdmSync() override;

    static TdmSync* instance();

    // Makes the module's interfaces; they go when window goes (a new main
    // window makes them again), or with the module. Defined with the
    // installer in tasks/TasksServices.cpp: some of them are of the rooms
    // above the steps.
    void installInterfaces(QObject* window);
    void uninstallInterfaces();

    QPointer<TFmInterface> fiStep;
    QPointer<TFmInterface> fiStepGroup;
    QPointer<TFmInterface> fiStepGroupCard;
    QPointer<TFmInterface> fiStepMonitor;
    QPointer<TFmInterface> fiStepCard;
    QPointer<TFmInterface> fiPersonalAccount;
    // The exchange plans' list and cards.
    QPointer<TExchangePlanInterfaces> exchangePlans;

private:
    void fiStepFormCreate(TFmCreateArgs& a);
    void fiStepGroupFormCreate(TFmCreateArgs& a);
    void fiStepGroupCardFormCreate(TFmCreateArgs& a);

    QPointer<QObject> m_interfaces;
};

} // namespace zx

#pragma once

#include "logistics/plan/ServiceSheduleDocuments.h"

#include <QObject>

class QAction;
class QMenu;

namespace zx {

class TfmServiceShedule;

// The plan's document commands, its context menu and its options: each tool
// button and menu item calls one handler, which opens the new card with what
// the focused point and day give it.
class TServiceSheduleCommands : public QObject {
    Q_OBJECT
public:
    explicit TServiceSheduleCommands(TfmServiceShedule* form);
    ~TServiceSheduleCommands() override;

    // The focused point and day as the commands read them.
    TPlanFocus focus() const;

    void newDocument(TPlanDocument kind, int orderKind = 0);
    void planVmServices();
    void settings();

    QMenu* pmPointSummary = nullptr;
    QMenu* pmNewDeliveryOrder = nullptr;
    // The submenu of the context menu.
    QMenu* mnNewDeliveryOrder = nullptr;
    QAction* mnNewVmPlacing = nullptr;
    QAction* mnNewVmRemoval = nullptr;
    QAction* mnNewWaybillVmService = nullptr;
    QAction* mnNewServiceRequest = nullptr;
    QAction* mnNewWaybill = nullptr;

private:
    void bind(QAction* action, TPlanDocument kind);
    void fillOrderMenu(QMenu* menu, const QString& prefix);

    TfmServiceShedule* m_form;
};

} // namespace zx

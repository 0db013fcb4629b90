#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// Machine removals: a machine leaves its point for a warehouse. The server
// writes the point it stood at (its latest posted placing up to the
// removal). A removal and a placing each list the delivery orders made from
// them and make a new one with themselves as the base document; the
// placing's card is the machine subsystem's, these handlers are chained
// onto its own.
class TVMRemovalInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TVMRemovalInterfaces(QObject* owner);

    TFmInterface* fiDocVMRemoval = nullptr;
    TFmInterface* fiDocVMRemovalCard = nullptr;

    static QString pageOrders();  // "Наряды на доставку"
    static QString actionCreateOrder(); // "Создать наряд на доставку"

    static void fiDocVMRemovalFormCreate(TFmCreateArgs& a);
    static void fiDocVMRemovalCardFormCreate(TFmCreateArgs& a);
    static void fiDocVMRemovalCardFieldChange(TFmFieldChangeArgs& a);

    // The twins of both cards; table: the card's document table as the
    // schema names it.
    static void addOrdersPage(TFmCreateArgs& a);
    static void ordersAfterRefresh(TFmTableArgs& a, const QString& table);
    static void ordersActionClick(TFmActionArgs& a, const QString& table);
    static void ordersMenuEdit(TFmMenuArgs& a);

    // Chains the twins onto the placing card's interface, keeping its own
    // handlers (they run first); nothing when there is none.
    static void chainPlacingCard(TFmInterface* placingCard);
};

} // namespace zx

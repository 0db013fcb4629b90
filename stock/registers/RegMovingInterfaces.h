#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// "Движения по регистрам" of any saved document and, from a goods row of
// it, "История перемещений товара". No menu item: the cards' command of the
// same name opens the first interface of the movements form class.
class TRegMovingInterfaces : public QObject {
    Q_OBJECT
public:
    // Registers both form classes with the form manager.
    explicit TRegMovingInterfaces(QObject* owner);

    TFmInterface* fiRegMoving = nullptr;
    TFmInterface* fiRegMovingHistory = nullptr;

    // The page action "История перемещений товара": the history of the
    // page's current row, unless the document itself brought the goods in.
    static void fiRegMovingActionClick(TFmActionArgs& a);
};

} // namespace zx

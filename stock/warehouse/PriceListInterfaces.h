#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

// The catalogue as a price list ("Прайс-лист"): every goods item in its
// folder tree with its price of the chosen price type at the start and at the
// end of the chosen period, also an item without any price; and the names of
// the product types of the machines ("Типы продуктов").
class TPriceListInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TPriceListInterfaces(QObject* owner);

    TFmInterface* fiPriceList = nullptr;
    TFmInterface* fiProductType = nullptr;

    // The list's FROM: the latest price of the type (?id1) dated by the
    // period's start (?dt0_1) and by its end (?dt0_2), right-joined to the
    // catalogue.
    static QString priceListFrom();

    static void fiPriceListFormCreate(TFmCreateArgs& a);
    static void fiProductTypeFormCreate(TFmCreateArgs& a);
};

} // namespace zx

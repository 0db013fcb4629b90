#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

// The small directories the sales documents lean on: the discounts, whose
// percent prices the lines of requests, sales and returns, and the statuses
// of the paper originals of outgoing documents (a sale's "Оригиналы") and
// incoming ones (a goods receipt's). They have no menu item: the cards'
// choosers open them.
class TSalesDirectoryInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TSalesDirectoryInterfaces(QObject* owner);

    TFmInterface* fiReduction = nullptr;
    TFmInterface* fiReductionCard = nullptr;
    TFmInterface* fiOutgoingDocStatus = nullptr;
    TFmInterface* fiOutgoingDocStatusCard = nullptr;
    TFmInterface* fiIncomingDocStatus = nullptr;
    TFmInterface* fiIncomingDocStatusCard = nullptr;

    // A discount is named after its percent: "Укажите процент скидки."
    // without one, "Неверный процент скидки." above 100; a negative percent
    // passes.
    static void fiReductionCardBeforePost(TFmTableArgs& a);
};

} // namespace zx

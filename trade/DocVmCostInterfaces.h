#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// "Оценка стоимости ТА": the value of machines at a date, one line per
// machine; the server posts it and writes the header's total.
class TDocVmCostInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TDocVmCostInterfaces(QObject* owner);

    TFmInterface* fiDocVmCost = nullptr;
    TFmInterface* fiDocVmCostCard = nullptr;

    static const QString& pageVMs();
    static const QString& actionFill();

    static void fiDocVmCostFormCreate(TFmCreateArgs& a);
    static void fiDocVmCostCardFormCreate(TFmCreateArgs& a);
    static void fiDocVmCostCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocVmCostCardActionClick(TFmActionArgs& a);

    // "Заполнить...": the machines of the register, every one or the
    // document firm's, with their current (else purchase) cost where the
    // line has none yet.
    static void fill(TfmCard& card);
};

} // namespace zx

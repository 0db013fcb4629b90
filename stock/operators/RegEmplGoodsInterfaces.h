#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// "Товары у операторов": what each operator carries, per firm, item, unit,
// expiry date and the document that brought the batch in, over a period,
// in quantity and in value (at cost, or at a price type chosen).
class TRegEmplGoodsInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TRegEmplGoodsInterfaces(QObject* owner);

    TFmInterface* fiRegEmplGoods = nullptr;

    static void fiRegEmplGoodsFormCreate(TFmCreateArgs& a);
};

} // namespace zx

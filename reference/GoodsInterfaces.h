#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJTransport;

// The goods catalogue and the small directories around it: VAT rates, units
// of measure, goods types and price types.
class TGoodsInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TGoodsInterfaces(QObject* owner, TJTransport* connection);

    // Its card, fiNomenclatureCard, comes with its own unit: the list takes
    // it when it is there and greys the commands that lead to it otherwise.
    TFmInterface* fiNomenclature = nullptr;
    TFmInterface* fiNDSRate = nullptr;
    TFmInterface* fiNDSRateCard = nullptr;
    TFmInterface* fiOKEI = nullptr;
    TFmInterface* fiOKEICard = nullptr;
    // Read-only: the goods types are the server's.
    TFmInterface* fiNomenclatureType = nullptr;
    TFmInterface* fiPriceType = nullptr;
    TFmInterface* fiPriceTypeCard = nullptr;

    void fiNomenclatureFormCreate(TFmCreateArgs& a);
    void fiNDSRateFormCreate(TFmCreateArgs& a);
    void fiNDSRateCardFormCreate(TFmCreateArgs& a);
    void fiOKEIFormCreate(TFmCreateArgs& a);
    void fiOKEICardFormCreate(TFmCreateArgs& a);
    // A unit saved without a full name is given its short name.
    void fiOKEICardBeforePost(TFmTableArgs& a);
    void fiNomenclatureTypeFormCreate(TFmCreateArgs& a);
    void fiPriceTypeFormCreate(TFmCreateArgs& a);
    void fiPriceTypeCardFormCreate(TFmCreateArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx

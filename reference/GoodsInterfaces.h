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

    // The list takes its card when it is there and greys the commands that
    // lead to it otherwise.
    TFmInterface* fiNomenclature = nullptr;
    TFmInterface* fiNomenclatureCard = nullptr;
    TFmInterface* fiNDSRate = nullptr;
    TFmInterface* fiNDSRateCard = nullptr;
    TFmInterface* fiOKEI = nullptr;
    TFmInterface* fiOKEICard = nullptr;
    // Read-only: the goods types are the server's.
    TFmInterface* fiNomenclatureType = nullptr;
    TFmInterface* fiPriceType = nullptr;
    TFmInterface* fiPriceTypeCard = nullptr;

    void fiNomenclatureFormCreate(TFmCreateArgs& a);
    // The goods card. Its prices live in a hidden detail of every price row
    // of the item; the page "Цены" shows the rows valid at its filter's date
    // and turns what the user types there into rows valid from that date.
    void fiNomenclatureCardFormCreate(TFmCreateArgs& a);
    void fiNomenclatureCardAfterRefresh(TFmTableArgs& a);
    void fiNomenclatureCardBeforeRefresh(TFmTableArgs& a);
    void fiNomenclatureCardBeforePost(TFmTableArgs& a);
    void fiNomenclatureCardBeforeDelete(TFmTableArgs& a);
    void fiNomenclatureCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiNomenclatureCardFieldChange(TFmFieldChangeArgs& a);
    void fiNomenclatureCardFilterPanelChange(TFmFilterPanelArgs& a);
    void fiNomenclatureCardApply(TFmTableArgs& a);
    // The copy carries the price history of the card it was made from.
    void fiNomenclatureCardDuplicate(TFmDuplicateArgs& a);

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

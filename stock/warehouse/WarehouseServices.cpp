#include "stock/warehouse/WarehouseServices.h"

#include "core/connection/JClient.h"
#include "core/text/Error.h"
#include "framework/forms/fmCard.h"
#include "stock/rules/StockClient.h"
#include "stock/warehouse/EntranceFromOrder.h"

namespace zx {

void fillEntranceFromOrder(TfmCard& card)
{
    TJTransport* connection = stockClient() ? stockClient() : TfmCard::connection();
    if (!connection)
        throw Error(QStringLiteral("JClient is not defined (fillEntranceFromOrder)."));
    FillEntranceFromOrder(card, *connection);
}

} // namespace zx

/*
 * Keeps the installed connection in a function-local static that starts null, and looks it up
 * afresh on each request.
 */
#include "stock/rules/StockClient.h"

#include "core/connection/JClient.h"
#include "framework/forms/fmCard.h"

namespace zx {

TJClient*& stockClientRef()
{
    static TJClient* client = nullptr;
    return client;
}

TJClient* stockClient()
{
    if (TJClient* c = stockClientRef())
        return c;
    return dynamic_cast<TJClient*>(TfmCard::connection());
}

} // namespace zx

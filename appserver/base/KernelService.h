#pragma once

#include "appserver/base/FbDatabase.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace zx {

// Answers the kernel requests (kinds from 1001): the server's actions against
// machines, terminals, cash registers and outside services. Shared by every
// connection of a server, so implementations guard their own state.
//
// The request handlers hand kernel kinds down through this interface, so
// whatever answers them never has to know the handlers.
class TKernelService {
public:
    virtual ~TKernelService() = default;
    // The request's results in the order the client reads them; raises
    // TRequestFailure (or zx::Error) with the text the client is to show.
    virtual std::vector<TJValue> call(uint16_t kind, const std::vector<TJValue>& params,
                                      TFbTransaction& tr) = 0;
    // Lets the devices do now what they would do later on their own (a
    // terminal coming back on line, an answer arriving by SMS), each in a
    // transaction of its own on db; returns how many things they did.
    virtual int stepDevices(TFbDatabase& db) { (void)db; return 0; }
    // Records a post array wrote (tables as sent, keys as stored), in the
    // request's transaction, which may not have committed yet: the devices
    // that act on such a record (a fiscal server printing a receipt) hear
    // of it here.
    virtual void recordsSaved(TFbTransaction& tr, const std::vector<std::pair<QString, qint64>>& records)
    {
        (void)tr;
        (void)records;
    }
    // The server's own outside services that the system requests reach: its
    // GSM modem's USSD (kind 62) and the mail servers (kind 75); raises the
    // text the client is to show.
    virtual std::vector<TJValue> serviceCall(uint16_t kind, const std::vector<TJValue>& params, TFbTransaction& tr)
    {
        (void)params;
        (void)tr;
        throw Error(QStringLiteral("Запрос %1 не обслуживается этим сервером.").arg(kind));
    }
    // An SMS of that many parts the server's modem took to send (kind 55),
    // in the request's transaction.
    virtual void smsTaken(TFbTransaction& tr, const QString& phone, int parts)
    {
        (void)tr;
        (void)phone;
        (void)parts;
    }
};

} // namespace zx

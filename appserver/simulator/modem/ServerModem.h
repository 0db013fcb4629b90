#pragma once

#include "appserver/base/FbDatabase.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zx {

// The application server's own GSM modem and its SIM card
// (tbSimServerModem): the operator answers the balance USSD of a connection
// profile, or a balance request SMS to the profile's number with an SMS of
// its own; every SMS the modem sends costs the SIM its price. Each answer is
// written into the modem setting (1007) as the server's: last_request,
// balance and balance_text, the rest of the document kept.
class TServerModem {
public:
    // Kind 62: the operator's answer to the command; a command no profile
    // asks the balance with is refused with the operator's error, and the
    // modem's fault (the switch "modem") refuses everything.
    static QString ussd(TFbTransaction& tr, const QString& command, const std::optional<QString>& fault,
                        const QDateTime& now);
    // An SMS the modem took (kind 55) costs its parts; true when it asks a
    // profile's balance number, whose answer then comes by answerBalanceSms.
    static bool smsTaken(TFbTransaction& tr, const QString& phone, int parts);
    // The operator's answering SMS: an incoming tbSMS from phone and the
    // setting updated.
    static void answerBalanceSms(TFbTransaction& tr, const QString& phone, const QDateTime& now);
    // The request the server makes by itself every `period` hours of the
    // setting, by the profile's USSD; false when none was due (no profile,
    // no USSD, period 0, or the last answer is recent).
    static bool periodicRequest(TFbTransaction& tr, const std::optional<QString>& fault, const QDateTime& now);

    static QString balanceText(double balance);
    static QString unknownCommandText(const QString& command)
    {
        return QStringLiteral("Оператор: неизвестный USSD-запрос %1.").arg(command);
    }

private:
    static double balance(TFbTransaction& tr);
    static void writeAnswer(TFbTransaction& tr, const QString& text, double balance, const QDateTime& now);
};

} // namespace zx

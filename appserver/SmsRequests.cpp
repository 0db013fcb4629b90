/*
 * Checks an outgoing SMS and records it as a row of tbSMS, whose id is the answer. Phone,
 * emptiness and length are checked in that order before the insert, so a refused message leaves no
 * row.
 */
#include "appserver/SmsRequests.h"

#include "appserver/base/RequestFailure.h"

namespace zx {

int TSmsRequests::partsOf(qsizetype length)
{
    if (length <= 160)
        return 1;
    // Rounds up: 161 characters give 313 / 153 = 2 parts, 306 still give 2, and 307 give 459 / 153
    // = 3.
    return int((length + 152) / 153);
}

bool TSmsRequests::validPhone(const QString& phone)
{
    // A leading plus is not counted as a digit; a plus further on fails the digit check below.
    const qsizetype from = phone.startsWith(QLatin1Char('+')) ? 1 : 0;
    const qsizetype digits = phone.size() - from;
    if (digits < 7 || digits > 15)
        return false;
    for (qsizetype i = from; i < phone.size(); ++i)
        if (phone[i] < QLatin1Char('0') || phone[i] > QLatin1Char('9'))
            return false;
    return true;
}

std::vector<TJValue> TSmsRequests::sendSms(const TServerRequest& r)
{
    const QString phone = param(r, 0).toString();
    const QString text = param(r, 1).toString();
    if (!validPhone(phone))
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Номер телефона \"%1\" указан неверно: SMS не отправлено.")
                                  .arg(phone.left(40)));
    if (text.isEmpty())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Пустое сообщение SMS не отправляется."));
    if (text.size() > kMaxText)
        throw TRequestFailure(kResponseStatementFailed,
                              QStringLiteral("Сообщение SMS длиннее %1 символов не отправляется.").arg(kMaxText));
    // Parameters 2, 3 and 4 are stored as 1 or 0 in reportDelivery, toTerminal and keyedAuth, in
    // that order.
    const auto flag = [&](int index) { return TJValue(param(r, index).toBool() ? 1 : 0); };
    const int parts = partsOf(text.size());
    TFbRow output;
    // The user comes from the database session's context, not from the request. The amount is
    // parts times tariff, so 3 parts are stored as 7.5.
    m_db.prepare(
            transaction(),
        "insert into tbSMS (isIncoming, phone, smsText, user_id, parts_count, senderIsSmsGate, amount, "
        "reportDelivery, toTerminal, keyedAuth) values (0, ?, ?, "
        "cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer), ?, 0, ?, ?, ?, ?) returning id")
        ->execute(transaction(),
                  {TJValue(phone), TJValue(text), TJValue(parts), TJValue(parts * kTariff), flag(2), flag(3), flag(4)},
                  &output);
    // The id is the client's only handle on the message, so a missing one is reported as a
    // failure.
    if (output.empty() || output[0].isNull())
        throw TRequestFailure(kResponseStatementFailed, QStringLiteral("Сообщение SMS не записано."));
    return {TJValue(int(output[0].toInt64()))};
}

} // namespace zx

/*
 * Answers balance requests for the server's modem from tbSimServerModem and keeps the last answer
 * in the XML document of constant 1007. ussd and answerBalanceSms both read the balance, word it
 * with balanceText and store it through writeAnswer, while periodicRequest reads that same
 * document to decide whether to call ussd. smsTaken charges the SIM and tells the caller whether
 * answerBalanceSms should follow. Everything runs in the caller's transaction, and nothing here
 * commits it.
 */
#include "appserver/simulator/modem/ServerModem.h"

#include "appserver/simulator/SimulatorRows.h"
#include "core/text/Error.h"
#include "core/text/ValueXml.h"
#include "core/wire/JValue.h"

#include <QLocale>

namespace zx {

using namespace sim;

namespace {

// A missing, blank or unreadable setting comes back as an empty root, so callers need no separate
// case for the first answer.
TXmlElement modemSetting(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select constValue from tbConst where constType = 1007");
    if (!v.isNull() && !v.toString().trimmed().isEmpty()) {
        try {
            return TValueXml::read(v.toString());
        } catch (const Error&) {
            // Written over by the next answer.
        }
    }
    return TXmlElement(QStringLiteral("root"));
}

// Reuses an existing child, so repeated answers replace its text instead of adding a second
// element of the same name.
TXmlElement& elementOf(TXmlElement& root, const QString& name)
{
    if (TXmlElement* e = root.child(name))
        return *e;
    return root.addChild(name);
}

} // namespace

QString TServerModem::balanceText(double balance)
{
    return QStringLiteral("Баланс: %1 р.").arg(QString::number(balance, 'f', 2).replace(u'.', u','));
}

double TServerModem::balance(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select first 1 balance from tbSimServerModem order by id");
    return v.isNull() ? 0.0 : v.toDouble();
}

void TServerModem::writeAnswer(TFbTransaction& tr, const QString& text, double value, const QDateTime& now)
{
    TXmlElement doc = modemSetting(tr);
    elementOf(doc, QStringLiteral("last_request")).text = now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    elementOf(doc, QStringLiteral("balance")).text = QString::number(value, 'f', 2);
    elementOf(doc, QStringLiteral("balance_text")).text = text;
    // The value encoding keeps the text ASCII whatever the column's charset.
    tr.database().execute(tr,
                          "update or insert into tbConst (constType, constValue) values (1007, ?) matching (constType)",
                          {S(TValueXml::write(doc))});
}

QString TServerModem::ussd(TFbTransaction& tr, const QString& command, const std::optional<QString>& fault,
                           const QDateTime& now)
{
    if (fault)
        throw Error(*fault);
    const QString c = command.trimmed();
    const TJValue known = tr.database().selectValue(
        tr, "select count(*) from tbSimProfile where isDeleted = 0 and trim(balance_ussd) = ?", {S(c.left(50))});
    // The empty test is needed beside the count: a blank command would otherwise match a profile
    // whose balance_ussd is blank. Throwing here leaves the setting untouched unless the caller
    // writes the error itself, as periodicRequest does.
    if (c.isEmpty() || known.toInt() == 0)
        throw Error(unknownCommandText(c));
    const double value = balance(tr);
    const QString text = balanceText(value);
    writeAnswer(tr, text, value, now);
    return text;
}

bool TServerModem::smsTaken(TFbTransaction& tr, const QString& phone, int parts)
{
    TFbDatabase& db = tr.database();
    // A count of zero or less is charged as one part; at a price of 2.5, three parts take 7.5. The
    // charge comes before any answer, so a following answerBalanceSms reports the reduced balance.
    db.execute(tr, "update tbSimServerModem set balance = balance - smsPrice * ?", {I(std::max(1, parts))});
    const TJValue asks = db.selectValue(
        tr, "select count(*) from tbSimProfile where isDeleted = 0 and trim(balance_sms_phone) = ?",
        {S(phone.trimmed().left(30))});
    return asks.toInt() > 0;
}

void TServerModem::answerBalanceSms(TFbTransaction& tr, const QString& phone, const QDateTime& now)
{
    const double value = balance(tr);
    const QString text = balanceText(value);
    tr.database().execute(tr,
                          "insert into tbSMS (isIncoming, phone, smsText, parts_count, amount) values (1, ?, ?, 1, 0)",
                          {S(phone.left(30)), S(text)});
    writeAnswer(tr, text, value, now);
}

bool TServerModem::periodicRequest(TFbTransaction& tr, const std::optional<QString>& fault, const QDateTime& now)
{
    TXmlElement doc = modemSetting(tr);
    bool ok = false;
    const int period = doc.childText(QStringLiteral("period")).trimmed().toInt(&ok);
    const int profile = doc.childText(QStringLiteral("profile_id")).trimmed().toInt();
    if (!ok || period <= 0 || profile <= 0)
        return false;
    const QDateTime last =
        QDateTime::fromString(doc.childText(QStringLiteral("last_request")).trimmed(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // With a period of 6 and a last request at 10:00, a call at 15:59 returns false and one at
    // 16:00 goes on. A missing or unparsable time counts as due. The qint64 keeps a large period
    // from overflowing int when turned into seconds.
    if (last.isValid() && last.addSecs(qint64(period) * 3600) > now)
        return false;
    const TJValue command = tr.database().selectValue(
        tr, "select trim(balance_ussd) from tbSimProfile where id = ? and isDeleted = 0", {I(profile)});
    if (command.isNull() || command.toString().isEmpty())
        return false;
    try {
        // On success ussd has already stored the answer, so its returned text is not needed.
        ussd(tr, command.toString(), fault, now);
    } catch (const Error& e) {
        // The failure is the answer of this request: it shows, and the next
        // one waits its period.
        writeAnswer(tr, e.message(), balance(tr), now);
    }
    return true;
}

} // namespace zx

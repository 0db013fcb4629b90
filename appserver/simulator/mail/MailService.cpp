/*
 * Reads the two outgoing mail accounts from the stored setting, checks an account against the
 * simulated SMTP servers, and records accepted messages in tbSimMailOutbox. Sending always repeats
 * the account check, so the outbox's messages and the test message, whose account comes from call
 * parameters, meet the same rules. Refusals are plain texts from refusal and become a thrown Error
 * in send. Everything runs in the caller's transaction, and committing is left to the caller.
 */
#include "appserver/simulator/mail/MailService.h"

#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/mail/MailOutbox.h"
#include "core/text/Error.h"
#include "core/text/PasswordScrambling.h"
#include "core/text/TextHelpers.h"
#include "core/text/ValueXml.h"
#include "core/wire/JValue.h"

#include <QRegularExpression>
#include <QStringList>

namespace zx {

using namespace sim;

namespace {

// The clients scramble the stored mail passwords under this key.
const QString kMailKey = QStringLiteral("qmzhdwcupsyxtfa;obnrkiq71");

// The form of the text alone decides: "pass-1" is not all hex digits and is returned as it stands,
// while "4A6F" is decoded with the key.
QString storedPassword(const QString& stored)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (stored.isEmpty() || !hex.match(stored).hasMatch())
        return stored;
    return DecodeWithKey(HexToStr(stored), kMailKey);
}

// A parameter that is null or beyond the end of the list reads as an empty string, so short lists
// are accepted.
QString param(const std::vector<TJValue>& params, size_t i)
{
    return i < params.size() && !params[i].isNull() ? params[i].toString() : QString();
}

} // namespace

// With no setting, a blank one or unreadable XML, the document stays a bare root and both hosts
// come out empty, which TMailOutbox::step takes as "not configured".
std::pair<TMailService::TAccount, TMailService::TAccount> TMailService::accounts(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select constValue from tbConst where constType = 1005");
    TXmlElement doc(QStringLiteral("root"));
    if (!v.isNull() && !v.toString().trimmed().isEmpty()) {
        try {
            doc = TValueXml::read(v.toString());
        } catch (const Error&) {
            // A setting nobody can read names no server.
        }
    }
    // Both accounts sit side by side in one document: the main one under "host", "port" and so on,
    // the backup under "host2", "port2". A port that is no number becomes 0. Login and password
    // are not trimmed, because refusal compares them exactly.
    const auto account = [&](const QString& suffix) {
        TAccount a;
        a.host = doc.childText(QStringLiteral("host") + suffix).trimmed();
        a.port = doc.childText(QStringLiteral("port") + suffix).trimmed().toInt();
        a.ssl = doc.childText(QStringLiteral("ssl") + suffix).trimmed() == QLatin1String("1");
        a.login = doc.childText(QStringLiteral("login") + suffix);
        a.password = storedPassword(doc.childText(QStringLiteral("password") + suffix));
        a.mail = doc.childText(QStringLiteral("mail") + suffix).trimmed();
        a.senderName = doc.childText(QStringLiteral("senderName") + suffix);
        return a;
    };
    return {account(QString()), account(QStringLiteral("2"))};
}

// Returns the first mismatch in the order host, port, encryption, account, sender, so a wrong port
// hides a wrong password. The host is matched without regard to case.
QString TMailService::refusal(TFbTransaction& tr, const TAccount& a)
{
    const std::vector<TFbRow> rows =
        tr.database().select(tr, "select port, ssl, login, password from tbSimSmtpServer where lower(host) = lower(?)",
                             {S(a.host.trimmed().left(100))});
    if (a.host.trimmed().isEmpty() || rows.empty())
        return unknownHostText(a.host.trimmed());
    const TFbRow& s = rows.front();
    if (s[0].toInt() != a.port)
        return wrongPortText(a.host.trimmed(), a.port);
    // Encryption has to agree both ways: a plain account fails on an SSL server, and an SSL
    // account on a plain one.
    const bool ssl = s[1].toInt() == 1;
    if (ssl && !a.ssl)
        return sslRequiredText(a.host.trimmed());
    if (!ssl && a.ssl)
        return sslRefusedText(a.host.trimmed());
    const QString login = s[2].isNull() ? QString() : s[2].toString();
    const QString password = s[3].isNull() ? QString() : s[3].toString();
    // A server without accounts relays for anyone; one with an account
    // wants exactly it.
    if (!login.isEmpty() && (a.login != login || a.password != password))
        return badLoginText(a.host.trimmed());
    // Comes last and applies to servers without a login too: an accepted account still needs a
    // sender address.
    if (a.mail.isEmpty())
        return noSenderText();
    return QString();
}

// Writes one outbox row for the whole message, however many recipients it has. All checks come
// before the insert, so a refused message leaves no row.
void TMailService::send(TFbTransaction& tr, const TAccount& account, const QString& recipients,
                        const QString& subject, const QString& text, int mailMessageId)
{
    const QString refused = refusal(tr, account);
    if (!refused.isEmpty())
        throw Error(refused);
    // Splits the same way as TMailOutbox::deliver; the two must stay alike, or a message passed
    // there could throw here.
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    for (const QString& part : recipients.split(separators))
        if (!part.trimmed().isEmpty())
            addresses << part.trimmed();
    if (addresses.isEmpty())
        throw Error(TMailOutbox::badAddressText(recipients.trimmed()));
    for (const QString& address : addresses)
        if (!TMailOutbox::validAddress(address))
            throw Error(TMailOutbox::badAddressText(address));
    tr.database().execute(tr,
                          "insert into tbSimMailOutbox (host, senderMail, senderName, recipients, subject, body, "
                          "isTest, mailMessage_id) values (?, ?, ?, ?, ?, ?, ?, ?)",
                          {S(account.host.left(100)), S(account.mail.left(200)), S(account.senderName.left(200)),
                           S(addresses.join(QStringLiteral("; ")).left(1000)), S(subject.left(500)), S(text),
                           I(mailMessageId == 0 ? 1 : 0), mailMessageId ? I(mailMessageId) : TJValue()});
}

// Takes the account from the call by position, with the password used as given and not decoded.
// Missing values become empty, 0 or false and are left for send to refuse: without a host it
// throws the unknown host text.
void TMailService::sendTest(TFbTransaction& tr, const std::vector<TJValue>& params)
{
    TAccount a;
    a.host = param(params, 0).trimmed();
    a.port = params.size() > 1 && !params[1].isNull() ? params[1].toInt() : 0;
    a.ssl = params.size() > 2 && !params[2].isNull() && params[2].toBool();
    a.login = param(params, 3);
    a.password = param(params, 4);
    a.mail = param(params, 5).trimmed();
    a.senderName = param(params, 6);
    send(tr, a, param(params, 7), param(params, 10), param(params, 11), 0);
}

} // namespace zx

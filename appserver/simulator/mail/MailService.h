#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>

#include <utility>

namespace zx {

// The SMTP servers of the simulated world (tbSimSmtpServer): a message
// reaches them only with the host, port, encryption and account that
// server has, as a real one would refuse otherwise. What a server takes is
// kept in tbSimMailOutbox, which is all that ever leaves.
class TMailService {
public:
    // One outgoing server as the server's mail setting (1005) names it, the
    // password plain.
    struct TAccount {
        QString host;
        int port = 0;
        bool ssl = false;
        QString login;
        QString password;
        QString mail;
        QString senderName;
    };

    // The main and the backup server of setting 1005; a stored password that
    // does not descramble is taken as it stands.
    static std::pair<TAccount, TAccount> accounts(TFbTransaction& tr);
    // The server's refusal of the account, empty when it takes mail from it.
    static QString refusal(TFbTransaction& tr, const TAccount& account);
    // Sends through the account into the outbox: refused (zx::Error with the
    // server's text) for a refused account or a malformed recipient.
    // mailMessageId: the tbMailMessage row it carries, 0 for a test.
    static void send(TFbTransaction& tr, const TAccount& account, const QString& recipients, const QString& subject,
                     const QString& text, int mailMessageId);

    // Kind 75: host, port, SSL, login, password, sender, sender name,
    // recipient, two texts unused, subject, text.
    static void sendTest(TFbTransaction& tr, const std::vector<TJValue>& params);

    static QString unknownHostText(const QString& host)
    {
        return QStringLiteral("Почтовый сервер \"%1\" не найден.").arg(host);
    }
    static QString wrongPortText(const QString& host, int port)
    {
        return QStringLiteral("Почтовый сервер \"%1\" не отвечает на порту %2.").arg(host).arg(port);
    }
    static QString sslRequiredText(const QString& host)
    {
        return QStringLiteral("Почтовый сервер \"%1\" требует SSL-шифрование.").arg(host);
    }
    static QString sslRefusedText(const QString& host)
    {
        return QStringLiteral("Почтовый сервер \"%1\" не поддерживает SSL-шифрование.").arg(host);
    }
    static QString badLoginText(const QString& host)
    {
        return QStringLiteral("Почтовый сервер \"%1\" отклонил логин или пароль.").arg(host);
    }
    static QString noSenderText() { return QStringLiteral("Не указан адрес отправителя."); }
};

} // namespace zx

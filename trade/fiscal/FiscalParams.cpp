#include "trade/fiscal/FiscalParams.h"

#include "core/text/Error.h"

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

#include <climits>

namespace zx {

namespace {

// An administrator's setting: a few accounts and names.
constexpr qsizetype kMaxSettingLength = 1 << 20;
constexpr int kMaxAccounts = 1000;

qint64 wholeNumber(const QDomElement& parent, const char* name)
{
    const QString text = parent.firstChildElement(QLatin1String(name)).text().trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : -1;
}

void append(QDomDocument& doc, QDomElement& parent, const char* name, const QString& text)
{
    QDomElement e = doc.createElement(QLatin1String(name));
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
}

} // namespace

TFiscalParams TFiscalParams::parse(const QString& xml)
{
    if (xml.size() > kMaxSettingLength)
        throw Error(QStringLiteral("Setting 1030 is too long (TFiscalParams.parse)."));
    const QString text = xml.trimmed().isEmpty() ? QStringLiteral("<root/>") : xml;
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(text, &message, &line, &column))
        throw Error(QStringLiteral("Неверный XML настройки фискализации (строка %1, позиция %2): %3")
                        .arg(line)
                        .arg(column)
                        .arg(message));
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("root"))
        throw Error(QStringLiteral("Неверный XML настройки фискализации: корневой элемент «%1».").arg(root.tagName()));
    TFiscalParams p;
    p.fiscalServer = wholeNumber(root, "fiscalServer");
    const QDomElement accounts = root.firstChildElement(QStringLiteral("kitOnline"));
    for (QDomElement item = accounts.firstChildElement(QStringLiteral("item"));
         !item.isNull() && p.kitOnline.size() < size_t(kMaxAccounts);
         item = item.nextSiblingElement(QStringLiteral("item"))) {
        TFiscalKitOnlineAccount a;
        a.firmId = int(qBound(qint64(-1), wholeNumber(item, "firm_id"), qint64(INT_MAX)));
        a.companyId = wholeNumber(item, "companyID");
        a.login = item.firstChildElement(QStringLiteral("login")).text();
        a.password = item.firstChildElement(QStringLiteral("password")).text();
        p.kitOnline.push_back(a);
    }
    p.maxDelay = wholeNumber(root, "maxDelay");
    p.other = root.firstChildElement(QStringLiteral("other")).text();
    p.notifyByMail = wholeNumber(root, "notify_by_mail");
    p.notifyBySms = wholeNumber(root, "notify_by_sms");
    p.notifiedEmployeeIds = root.firstChildElement(QStringLiteral("notified_employee_ids")).text();
    return p;
}

QString TFiscalParams::toXml() const
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("root"));
    doc.appendChild(root);
    append(doc, root, "fiscalServer", QString::number(fiscalServer));
    if (!kitOnline.empty()) {
        QDomElement accounts = doc.createElement(QStringLiteral("kitOnline"));
        for (const TFiscalKitOnlineAccount& a : kitOnline) {
            QDomElement item = doc.createElement(QStringLiteral("item"));
            append(doc, item, "firm_id", QString::number(a.firmId));
            append(doc, item, "companyID", QString::number(a.companyId));
            append(doc, item, "login", a.login);
            append(doc, item, "password", a.password);
            accounts.appendChild(item);
        }
        root.appendChild(accounts);
    }
    append(doc, root, "maxDelay", QString::number(maxDelay));
    append(doc, root, "other", other);
    append(doc, root, "notify_by_mail", QString::number(notifyByMail == 1 ? 1 : 0));
    append(doc, root, "notify_by_sms", QString::number(notifyBySms == 1 ? 1 : 0));
    append(doc, root, "notified_employee_ids", notifiedEmployeeIds);
    return doc.toString(2);
}

QList<int> FiscalParamIds(const QString& text)
{
    QList<int> ids;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        qsizetype digits = 0;
        while (digits < t.size() && t[digits] >= u'0' && t[digits] <= u'9')
            ++digits;
        if (digits == 0)
            continue;
        const int id = t.left(digits).toInt();
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString FiscalParamIdList(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

TFiscalDelay FiscalDelayDisplay(qint64 minutes)
{
    if (minutes <= 0)
        return {0, 0};
    if (minutes % 1440 == 0)
        return {int(qMin<qint64>(minutes / 1440, INT_MAX)), 2};
    if (minutes % 60 != 0)
        return {int(qMin<qint64>(minutes, INT_MAX)), 0};
    return {int(qMin<qint64>(minutes / 60, INT_MAX)), 1};
}

qint64 FiscalDelayMinutes(int value, int unit)
{
    static const qint64 factors[] = {1, 60, 1440};
    return qint64(value) * factors[unit >= 0 && unit <= 2 ? unit : 0];
}

QString FiscalRecipientsQuestion(const std::vector<TFiscalRecipient>& recipients, bool byMail, bool bySms)
{
    QString mails;
    QString phones;
    for (const TFiscalRecipient& r : recipients) {
        const QString line = QStringLiteral("   - ") + r.name + QStringLiteral(";\r");
        if (byMail && r.mail.trimmed().isEmpty())
            mails += line;
        if (bySms && r.mobilePhone.trimmed().isEmpty())
            phones += line;
    }
    const auto lastPoint = [](QString& list) {
        const qsizetype at = list.lastIndexOf(QLatin1Char(';'));
        if (at >= 0)
            list[at] = QLatin1Char('.');
    };
    lastPoint(mails);
    lastPoint(phones);
    if (mails.isEmpty() && phones.isEmpty())
        return QString();
    QString text;
    if (!mails.isEmpty())
        text += QStringLiteral("Не уазаны адреса электронной почты в карточках следующих сотрудников:\r") + mails;
    if (!phones.isEmpty())
        text += QStringLiteral("Не уазаны номера мобильных телефонов в карточках следующих сотрудников:\r") + phones;
    return text + QStringLiteral("Сохранить изменения?");
}

TKitOnlineCheck CheckKitOnlineAccount(int firmId, QString& companyId, QString& login, QString& password)
{
    if (firmId <= 0)
        return {TKitOnlineField::Firm, QStringLiteral("Укажите организацию.")};
    companyId = companyId.trimmed();
    if (companyId.isEmpty())
        return {TKitOnlineField::CompanyId, QStringLiteral("Укажите ID организации.")};
    bool ok = false;
    companyId.toLongLong(&ok);
    if (!ok)
        return {TKitOnlineField::CompanyId, QStringLiteral("ID организации указан неверно.")};
    login = login.trimmed();
    if (login.isEmpty())
        return {TKitOnlineField::Login, QStringLiteral("Укажите логин.")};
    password = password.trimmed();
    if (password.isEmpty())
        return {TKitOnlineField::Password, QStringLiteral("Укажите пароль.")};
    return {};
}

} // namespace zx

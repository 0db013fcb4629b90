#include "appserver/simulator/fiscal/FiscalServiceSetting.h"

#include "core/text/Error.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace zx {

namespace {

constexpr int kFiscalServiceSetting = 1030;
// A setting is an administrator's few lines; more is not read.
constexpr qsizetype kMaxSettingLength = 1 << 20;
constexpr int kMaxAccounts = 1000;
constexpr int kMaxEmployees = 1000;

// A missing or empty whole number reads as -1, as the dialog writes it.
qint64 wholeNumber(const TXmlElement& root, const char* name)
{
    const QString text = root.childText(QLatin1String(name)).trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : -1;
}

} // namespace

TFiscalServiceSetting TFiscalServiceSetting::parse(const QString& text)
{
    TFiscalServiceSetting s;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxSettingLength)
        return s;
    bool bare = false;
    const qint64 mask = trimmed.toLongLong(&bare);
    if (bare) {
        s.services = mask == -1 ? kOwnServers : int(mask & 0xF);
        return s;
    }
    TXmlElement root;
    try {
        root = TXmlElement::parse(trimmed);
    } catch (const Error&) {
        return s;
    }
    const qint64 services = wholeNumber(root, "fiscalServer");
    s.services = services == -1 ? kOwnServers : int(services & 0xF);
    if (const TXmlElement* accounts = root.child(QStringLiteral("kitOnline")))
        for (const TXmlElement& item : accounts->children) {
            if (item.name.compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
                continue;
            if (s.kitOnline.size() >= size_t(kMaxAccounts))
                break;
            TKitOnlineAccount a;
            a.firmId = int(wholeNumber(item, "firm_id"));
            a.companyId = wholeNumber(item, "companyID");
            a.login = item.childText(QStringLiteral("login"));
            a.password = item.childText(QStringLiteral("password"));
            if (a.firmId > 0)
                s.kitOnline.push_back(a);
        }
    const qint64 delay = wholeNumber(root, "maxDelay");
    s.maxDelay = delay <= 0 ? 0 : int(std::min<qint64>(delay, std::numeric_limits<int>::max()));
    s.other = root.childText(QStringLiteral("other")).trimmed();
    s.notifyByMail = wholeNumber(root, "notify_by_mail") == 1;
    s.notifyBySms = wholeNumber(root, "notify_by_sms") == 1;
    // Each part gives the number its digits begin with, as the dialog reads
    // the list: nothing of the text itself reaches a statement.
    for (const QString& part : root.childText(QStringLiteral("notified_employee_ids")).split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        qsizetype digits = 0;
        while (digits < t.size() && t[digits] >= u'0' && t[digits] <= u'9')
            ++digits;
        const int id = digits == 0 ? 0 : t.left(digits).toInt();
        if (id > 0 && !s.notifiedEmployeeIds.contains(id) && s.notifiedEmployeeIds.size() < kMaxEmployees)
            s.notifiedEmployeeIds.append(id);
    }
    return s;
}

TFiscalServiceSetting TFiscalServiceSetting::read(TFbTransaction& tr)
{
    const TJValue v = tr.database().selectValue(tr, "select constValue from tbConst where constType = ?",
                                                {TJValue(kFiscalServiceSetting)});
    return parse(v.isNull() ? QString() : v.toString());
}

const TFiscalServiceSetting::TKitOnlineAccount* TFiscalServiceSetting::kitOnlineAccount(int firmId) const
{
    for (const TKitOnlineAccount& a : kitOnline)
        if (a.firmId == firmId)
            return &a;
    return nullptr;
}

} // namespace zx

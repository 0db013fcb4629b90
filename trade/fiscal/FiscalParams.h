#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace zx {

// The fiscalisation parameters, server setting 1030: an XML document under
// "root" that the parameters dialog reads and writes whole, its elements in
// a fixed order. What the dialog works out without a window is here, named
// so that tests reach it.

struct TFiscalKitOnlineAccount {
    int firmId = 0;
    QString firm; // shown only; not stored
    qint64 companyId = 0;
    QString login;
    QString password;
};

struct TFiscalParams {
    static constexpr int kOwnServer = 1;
    static constexpr int kKitOnline = 2;
    static constexpr int kProprietary = 4;
    static constexpr int kCheckbox = 8;

    // A whole number missing or empty in the document reads as -1.
    qint64 fiscalServer = -1;
    std::vector<TFiscalKitOnlineAccount> kitOnline;
    qint64 maxDelay = -1;
    QString other;
    qint64 notifyByMail = -1;
    qint64 notifyBySms = -1;
    QString notifiedEmployeeIds;

    // An empty text is "<root/>"; malformed XML, another root, an oversized
    // text raise zx::Error.
    static TFiscalParams parse(const QString& xml);
    // Every element in the order of the setting; kitOnline only with accounts.
    QString toXml() const;
    // The services' mask as the dialog ticks it: -1 is the own server alone.
    int services() const { return fiscalServer == -1 ? kOwnServer : int(fiscalServer & 0xF); }
};

// The ids of a stored list as whole numbers: each comma-separated part gives
// the number its digits begin with; parts without one, zero and repeats are
// left out. Nothing of the text itself reaches a statement.
QList<int> FiscalParamIds(const QString& text);
QString FiscalParamIdList(const QList<int>& ids);

// The delay in the largest unit that divides it: unit 0 minutes, 1 hours,
// 2 days. Negative counts as 0.
struct TFiscalDelay {
    int value = 0;
    int unit = 0;
};
TFiscalDelay FiscalDelayDisplay(qint64 minutes);
qint64 FiscalDelayMinutes(int value, int unit);

// An employee as the recipients check reads him.
struct TFiscalRecipient {
    QString name;
    QString mobilePhone;
    QString mail;
};
// The question asked before saving when recipients lack the address a
// ticked way needs; empty when none does.
QString FiscalRecipientsQuestion(const std::vector<TFiscalRecipient>& recipients, bool byMail, bool bySms);

// The Kit Online account dialog's checks, in order; the texts are trimmed in
// place. Returns the field that failed (None when all pass) and its message.
enum class TKitOnlineField { None, Firm, CompanyId, Login, Password };
struct TKitOnlineCheck {
    TKitOnlineField field = TKitOnlineField::None;
    QString message;
};
TKitOnlineCheck CheckKitOnlineAccount(int firmId, QString& companyId, QString& login, QString& password);

} // namespace zx

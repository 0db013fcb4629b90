// The fiscalisation setting as the parameters dialog reads and writes it,
// the dialog's checks of accounts and recipients, and a correction receipt
// as request 1071 carries it.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"
#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/CorrectionCheckRules.h"
#include "trade/fiscal/FiscalParams.h"

#include <QDateTime>
#include <QDomDocument>
#include <QStringList>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(FiscalParams, "unit");
ZX_SUITE_LABELS(CorrectionCheckRules, "unit");

using namespace zx;

namespace {

QString fpQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList rootChildren(const QString& xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(xml));
    QStringList names;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

} // namespace

TEST(FiscalParams, AnEmptySettingIsTheOwnServerAloneWithoutDelayAccountsOrRecipients)
{
    for (const char* text : {"", "  ", "<root/>"}) {
        SCOPED_TRACE(text);
        const TFiscalParams p = TFiscalParams::parse(QString::fromUtf8(text));
        EXPECT_EQ(p.fiscalServer, -1);
        EXPECT_EQ(p.services(), TFiscalParams::kOwnServer);
        EXPECT_TRUE(p.kitOnline.empty());
        EXPECT_EQ(p.maxDelay, -1);
        EXPECT_EQ(FiscalDelayDisplay(p.maxDelay).value, 0);
        EXPECT_EQ(FiscalDelayDisplay(p.maxDelay).unit, 0);
        EXPECT_NE(p.notifyByMail, 1);
        EXPECT_TRUE(FiscalParamIds(p.notifiedEmployeeIds).isEmpty());
    }
}

TEST(FiscalParams, WholeNumbersMissingEmptyOrNotNumbersReadAsMinusOne)
{
    const TFiscalParams p = TFiscalParams::parse(QStringLiteral(
        "<root><fiscalServer></fiscalServer><maxDelay>abc</maxDelay><notify_by_sms> 1 </notify_by_sms></root>"));
    EXPECT_EQ(p.fiscalServer, -1);
    EXPECT_EQ(p.maxDelay, -1);
    EXPECT_EQ(p.notifyByMail, -1);
    EXPECT_EQ(p.notifyBySms, 1);
}

TEST(FiscalParams, ASavedSettingReadsBackWithItsElementsInOrder)
{
    TFiscalParams p;
    p.fiscalServer = 2 | 4;
    p.kitOnline = {{2, fpQ("ИП Петров"), 104512, QStringLiteral("petrov-ip"), QStringLiteral("Kit<&>2025")},
                   {1, fpQ("ООО «Вендинг»"), 7, QStringLiteral("vending"), QStringLiteral("p w")}};
    p.maxDelay = FiscalDelayMinutes(3, 1);
    p.other = QStringLiteral("tcp://10.0.0.5:7000");
    p.notifyByMail = 1;
    p.notifyBySms = 0;
    p.notifiedEmployeeIds = QStringLiteral("1,7");
    const QString xml = p.toXml();
    EXPECT_EQ(rootChildren(xml), (QStringList{"fiscalServer", "kitOnline", "maxDelay", "other", "notify_by_mail",
                                              "notify_by_sms", "notified_employee_ids"}));
    const TFiscalParams back = TFiscalParams::parse(xml);
    EXPECT_EQ(back.fiscalServer, 6);
    EXPECT_EQ(back.maxDelay, 180) << "3 hours";
    ASSERT_EQ(back.kitOnline.size(), 2u);
    EXPECT_EQ(back.kitOnline[0].firmId, 2);
    EXPECT_EQ(back.kitOnline[0].companyId, 104512);
    EXPECT_EQ(back.kitOnline[0].password, QStringLiteral("Kit<&>2025")) << "the password as typed";
    EXPECT_TRUE(back.kitOnline[0].firm.isEmpty()) << "the firm's name is not stored";
    EXPECT_EQ(back.kitOnline[1].login, QStringLiteral("vending"));
    EXPECT_EQ(back.other, QStringLiteral("tcp://10.0.0.5:7000"));
    EXPECT_EQ(back.notifyByMail, 1);
    EXPECT_EQ(back.notifyBySms, 0);
    EXPECT_EQ(back.notifiedEmployeeIds, QStringLiteral("1,7"));

    // Without accounts there is no kitOnline element at all.
    p.kitOnline.clear();
    EXPECT_FALSE(rootChildren(p.toXml()).contains(QStringLiteral("kitOnline")));
}

TEST(FiscalParams, MalformedOrForeignDocumentsAreRefused)
{
    for (const char* text : {"<root>", "<settings/>", "plain text", "<root></wrong>"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TFiscalParams::parse(QString::fromUtf8(text)), Error);
    }
    EXPECT_THROW(TFiscalParams::parse(QStringLiteral("<root>") + QString(2 << 20, u'x') + QStringLiteral("</root>")),
                 Error);
}

TEST(FiscalParams, TheDelayIsShownInTheLargestUnitThatDividesIt)
{
    struct TCase {
        qint64 minutes;
        int value;
        int unit;
    };
    for (const TCase& c : {TCase{2880, 2, 2}, TCase{120, 2, 1}, TCase{90, 90, 0}, TCase{0, 0, 0}, TCase{-1, 0, 0},
                           TCase{-30, 0, 0}, TCase{1440, 1, 2}, TCase{60, 1, 1}, TCase{1500, 25, 1}}) {
        SCOPED_TRACE(c.minutes);
        const TFiscalDelay d = FiscalDelayDisplay(c.minutes);
        EXPECT_EQ(d.value, c.value);
        EXPECT_EQ(d.unit, c.unit);
        EXPECT_EQ(FiscalDelayMinutes(d.value, d.unit), std::max<qint64>(c.minutes, 0));
    }
    EXPECT_EQ(FiscalDelayMinutes(3, 1), 180);
    EXPECT_EQ(FiscalDelayMinutes(2, 2), 2880);
}

TEST(FiscalParams, StoredIdsBecomeNumbersSoNoTextOfTheSettingReachesAStatement)
{
    struct TCase {
        const char* text;
        QList<int> ids;
    };
    const TCase cases[] = {{"", {}},
                           {"1,2) or (1=1", {1, 2}},
                           {" 3 , 3,abc, 0,12x", {3, 12}},
                           {"100000,5", {100000, 5}},
                           {"-4,7", {7}},
                           {"99999999999999", {}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FiscalParamIds(QString::fromUtf8(c.text)), c.ids);
    }
    EXPECT_EQ(FiscalParamIdList({1, 2}), QStringLiteral("1,2"));
    EXPECT_EQ(FiscalParamIdList({}), QString());
}

TEST(FiscalParams, RecipientsWithoutTheAddressOfATickedWayAreListedUnderTheirHeading)
{
    const std::vector<TFiscalRecipient> two{{fpQ("Белова Ольга Игоревна"), QString(), QStringLiteral("b@x.example")},
                                            {fpQ("Сидоров Пётр Ильич"), QStringLiteral("+7 916"), QStringLiteral(" ")}};
    EXPECT_EQ(FiscalRecipientsQuestion(two, false, true),
              fpQ("Не уазаны номера мобильных телефонов в карточках следующих сотрудников:\r"
                  "   - Белова Ольга Игоревна.\r"
                  "Сохранить изменения?"));
    EXPECT_EQ(FiscalRecipientsQuestion(two, true, true),
              fpQ("Не уазаны адреса электронной почты в карточках следующих сотрудников:\r"
                  "   - Сидоров Пётр Ильич.\r"
                  "Не уазаны номера мобильных телефонов в карточках следующих сотрудников:\r"
                  "   - Белова Ольга Игоревна.\r"
                  "Сохранить изменения?"));
    const std::vector<TFiscalRecipient> noMail{{fpQ("А"), QStringLiteral("1"), QString()},
                                               {fpQ("Б"), QStringLiteral("2"), QString()}};
    EXPECT_EQ(FiscalRecipientsQuestion(noMail, true, false),
              fpQ("Не уазаны адреса электронной почты в карточках следующих сотрудников:\r"
                  "   - А;\r   - Б.\rСохранить изменения?"))
        << "only the last ';' becomes a point";
    EXPECT_TRUE(FiscalRecipientsQuestion(two, false, false).isEmpty());
    EXPECT_TRUE(FiscalRecipientsQuestion(noMail, false, true).isEmpty());
}

TEST(FiscalParams, TheAccountChecksComeInOrderAndTrimTheTextsInPlace)
{
    struct TCase {
        int firm;
        const char* id;
        const char* login;
        const char* password;
        TKitOnlineField field;
        const char* message;
    };
    const TCase cases[] = {
        {0, "1", "a", "b", TKitOnlineField::Firm, "Укажите организацию."},
        {2, "  ", "a", "b", TKitOnlineField::CompanyId, "Укажите ID организации."},
        {2, "12a", "a", "b", TKitOnlineField::CompanyId, "ID организации указан неверно."},
        {2, " 12 ", " ", "b", TKitOnlineField::Login, "Укажите логин."},
        {2, "12", " log ", "  ", TKitOnlineField::Password, "Укажите пароль."},
        {2, " 12 ", " log ", " pw ", TKitOnlineField::None, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        QString id = QString::fromUtf8(c.id);
        QString login = QString::fromUtf8(c.login);
        QString password = QString::fromUtf8(c.password);
        const TKitOnlineCheck check = CheckKitOnlineAccount(c.firm, id, login, password);
        EXPECT_EQ(check.field, c.field);
        EXPECT_EQ(check.message, QString::fromUtf8(c.message));
        if (c.field == TKitOnlineField::None) {
            EXPECT_EQ(id, QStringLiteral("12"));
            EXPECT_EQ(login, QStringLiteral("log"));
            EXPECT_EQ(password, QStringLiteral("pw"));
        }
    }
}

// ---- Request 1071

TEST(CorrectionCheckRules, NullsGoAsZeroTheZeroDateAndEmptyTexts)
{
    TDataSet r;
    for (const char* name : {"correctionType", "paymentType_id", "fd"})
        r.addField(QLatin1String(name), TFieldType::Integer);
    for (const char* name : {"cash_amount", "cashless_amount", "prepayment", "postpayment", "oppositePayment",
                             "nds_18_amount", "nds_10_amount", "nds_0_amount", "nds_no_amount", "nds_18_118_amount",
                             "nds_10_110_amount"})
        r.addField(QLatin1String(name), TFieldType::Float);
    for (const char* name : {"employee_fio", "employee_inn", "baseDocName", "baseDocNo", "serialNumber", "address",
                             "place"})
        r.addField(QLatin1String(name), TFieldType::String, 200);
    r.addField(QStringLiteral("baseDocDate"), TFieldType::DateTime);
    r.open();
    r.append();

    TCorrectionData d = CorrectionCheckData(r, 2);
    EXPECT_EQ(d.taxationSystem, 2);
    EXPECT_EQ(d.correctionType, 0);
    EXPECT_EQ(d.paymentType, 0);
    EXPECT_EQ(d.cashAmount, 0);
    EXPECT_EQ(d.vatReducedCalcAmount, 0);
    EXPECT_EQ(d.baseDocDate, 0) << "the zero date-time";
    EXPECT_TRUE(d.baseDocName.isEmpty());
    EXPECT_TRUE(d.settlementPlace.isEmpty());
    EXPECT_FALSE(CorrectionCheckPrinted(r));

    const QDateTime base(QDate(2026, 3, 2), QTime(0, 0));
    r.fieldByName(QStringLiteral("correctionType"))->setAsInteger(1);
    r.fieldByName(QStringLiteral("paymentType_id"))->setAsInteger(3);
    const char* const amounts[] = {"cash_amount", "cashless_amount", "prepayment", "postpayment", "oppositePayment",
                                   "nds_18_amount", "nds_10_amount", "nds_0_amount", "nds_no_amount",
                                   "nds_18_118_amount", "nds_10_110_amount"};
    for (int n = 0; n < 11; ++n)
        r.fieldByName(QLatin1String(amounts[n]))->setValue(TJValue(double(n + 1) + 0.25));
    r.fieldByName(QStringLiteral("employee_fio"))->setValue(TJValue(fpQ("Сидоров П. И.")));
    r.fieldByName(QStringLiteral("baseDocDate"))->setAsDateTime(base);
    r.fieldByName(QStringLiteral("baseDocNo"))->setValue(TJValue(QStringLiteral("812")));
    r.fieldByName(QStringLiteral("serialNumber"))->setValue(TJValue(QStringLiteral("ТА-31")));
    d = CorrectionCheckData(r, 1);
    EXPECT_EQ(d.correctionType, 1);
    EXPECT_EQ(d.paymentType, 3);
    // The eleven amounts in the order the request sends them.
    const double sent[] = {d.cashAmount,       d.cashlessAmount,   d.prepaymentAmount,    d.postpaymentAmount,
                           d.counterProvisionAmount, d.vatFullAmount, d.vatReducedAmount, d.vatZeroAmount,
                           d.noVatAmount,      d.vatFullCalcAmount, d.vatReducedCalcAmount};
    for (int n = 0; n < 11; ++n)
        EXPECT_EQ(sent[n], double(n + 1) + 0.25) << amounts[n];
    EXPECT_EQ(d.authorisedPerson, fpQ("Сидоров П. И."));
    EXPECT_EQ(d.baseDocDate, DateTimeToDays(base));
    EXPECT_EQ(d.baseDocNo, QStringLiteral("812"));
    EXPECT_EQ(d.automaticDeviceNo, QStringLiteral("ТА-31"));

    r.fieldByName(QStringLiteral("fd"))->setAsInteger(0);
    EXPECT_FALSE(CorrectionCheckPrinted(r));
    r.fieldByName(QStringLiteral("fd"))->setAsInteger(1);
    EXPECT_TRUE(CorrectionCheckPrinted(r));
}

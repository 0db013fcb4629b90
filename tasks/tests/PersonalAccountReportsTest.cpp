// The invoice and the act as the window's templates print them over the
// current row of its tables: the customer's filled parts, the amounts and
// the amount in words, the director's initials and the caption under his
// line, and the act's machines, phones and micro-markets.

#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "tasks/account/PersonalAccountReports.h"
#include "tasks/account/fmPersonalAccount.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zx;

namespace accountprint {

QString Tx(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString pageText(const TPreparedPage& page)
{
    QStringList texts;
    for (const TPreparedText& t : page.items)
        texts << t.text;
    return texts.join(QLatin1Char('\n'));
}

QString money(const char* whole, const char* cents)
{
    return Tx(whole) + LocaleFormatSettings().decimalSeparator + QLatin1String(cents);
}

// The window's two tables and the reports over them.
struct TPrinted {
    TJTable tbInvoice;
    TJTable tbAct;
    std::unique_ptr<TAccountReports> reports;

    TPrinted()
    {
        DefineAccountInvoiceTable(tbInvoice);
        DefineAccountActTable(tbAct);
        reports = std::make_unique<TAccountReports>(tbInvoice, tbAct);
    }
};

TAccountFields invoiceRow(TAccountFields extra)
{
    TAccountFields row{{Tx("id"), Tx("31")},       {Tx("docNo"), Tx("СЧ-000031")}, {Tx("docDate"), Tx("2026-12-16")},
                       {Tx("amount"), Tx("1000")}, {Tx("pa_firm"), Tx(" ООО \"Вендинг\" ")}};
    for (auto& f : extra)
        SetFieldText(row, f.first, f.second);
    return row;
}

TAccountFields actRow(TAccountFields extra)
{
    TAccountFields row{{Tx("id"), Tx("7")},
                       {Tx("docNo"), Tx("А-000007")},
                       {Tx("docDate"), Tx("2026-11-30")},
                       {Tx("period_month"), Tx("Ноябрь")},
                       {Tx("period_year"), Tx("2026")},
                       {Tx("amount"), Tx("4200")},
                       {Tx("sms_amount"), Tx("300.5")},
                       {Tx("reduction"), Tx("500")},
                       {Tx("pa_isLegalPerson"), Tx("1")},
                       {Tx("pa_firm"), Tx("ООО \"Вендинг Плюс\"")},
                       {Tx("pa_dirAppointment"), Tx("Директор")},
                       {Tx("pa_dirFIO"), Tx("Сидоров Пётр Ильич")}};
    for (auto& f : extra)
        SetFieldText(row, f.first, f.second);
    return row;
}

} // namespace accountprint

using namespace accountprint;

// ---- The invoice ----------------------------------------------------------------------

TEST(PersonalAccountInvoicePrint, TheCustomerHasOnlyItsFilledPartsAndTheAmountIsInWords)
{
    struct Case {
        const char* name;
        TAccountFields fields;
        QString customer;
        QString amount;
        QString words;
    };
    const Case cases[] = {
        {"blank INN and KPP are left out",
         {{Tx("pa_inn"), Tx("  ")}, {Tx("pa_kpp"), QString()}, {Tx("pa_phone"), Tx("+7495")}},
         Tx("ООО \"Вендинг\", тел.: +7495"), money("1 000", "00"), Tx("Одна тысяча рублей 00 копеек")},
        {"every part filled",
         {{Tx("pa_inn"), Tx("7716123456")},
          {Tx("pa_kpp"), Tx("771601001")},
          {Tx("pa_legalAddress"), Tx(" Москва, Уржумская 14 ")},
          {Tx("pa_phone"), Tx("+7495")},
          {Tx("amount"), Tx("1234.5")}},
         Tx("ООО \"Вендинг\", ИНН 7716123456, КПП 771601001, Москва, Уржумская 14, тел.: +7495"),
         money("1 234", "50"), Tx("Одна тысяча двести тридцать четыре рубля 50 копеек")},
        {"only the address", {{Tx("pa_legalAddress"), Tx("Тверь")}, {Tx("amount"), Tx("15000")}},
         Tx("ООО \"Вендинг\", Тверь"), money("15 000", "00"), Tx("Пятнадцать тысяч рублей 00 копеек")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrinted p;
        LoadAccountInvoices(p.tbInvoice, {invoiceRow(c.fields)});
        const TPreparedReport r = p.reports->invoice.prepare();
        ASSERT_EQ(r.pages.size(), 1u);
        const QString all = pageText(r.pages[0]);
        EXPECT_TRUE(all.contains(Tx("Счёт на оплату № СЧ-000031 от 16.12.2026"))) << all.toStdString();
        // Buyer and consignee.
        EXPECT_EQ(all.count(QLatin1Char('\n') + c.customer + QLatin1Char('\n')), 2) << all.toStdString();
        EXPECT_TRUE(all.contains(Tx("Всего наименований 1, на сумму ") + c.amount + Tx(" руб."))) << all.toStdString();
        EXPECT_TRUE(all.contains(QLatin1Char('\n') + c.words + QLatin1Char('\n'))) << all.toStdString();
        EXPECT_TRUE(all.contains(Tx("Без НДС")));
        EXPECT_FALSE(all.contains(Tx(", ИНН ,")) || all.contains(Tx(", ,"))) << all.toStdString();
    }
}

TEST(PersonalAccountInvoicePrint, OnlyTheCurrentInvoiceIsPrinted)
{
    TPrinted p;
    LoadAccountInvoices(p.tbInvoice, {invoiceRow({}), invoiceRow({{Tx("id"), Tx("32")}, {Tx("docNo"), Tx("СЧ-000032")}})});
    ASSERT_TRUE(p.tbInvoice.locate(QStringLiteral("id"), TJValue(32)));
    const TPreparedReport r = p.reports->invoice.prepare();
    ASSERT_EQ(r.pages.size(), 1u);
    const QString all = pageText(r.pages[0]);
    EXPECT_TRUE(all.contains(Tx("№ СЧ-000032"))) << all.toStdString();
    EXPECT_FALSE(all.contains(Tx("СЧ-000031")));
    EXPECT_EQ(p.tbInvoice.fieldByName(QStringLiteral("id"))->asInteger(), 32) << "the cursor stays";
}

// ---- The act --------------------------------------------------------------------------

TEST(PersonalAccountActPrint, TheDirectorIsShortenedUnderItsPositionOrHiddenForAPerson)
{
    struct Case {
        const char* name;
        TAccountFields fields;
        QStringList shown;
        QStringList hidden;
        int signCaptions; // "подпись": the executor's, and the customer's for a person
    };
    const Case cases[] = {
        {"a firm: surname and two initials", {}, {Tx("Директор"), Tx("Сидоров П.И."), Tx("должность")},
         {Tx("Пётр"), Tx("Ильич")}, 1},
        {"a firm, one given name", {{Tx("pa_dirFIO"), Tx("  Сидоров   Пётр ")}}, {Tx("Сидоров П.")}, {Tx("Пётр")}, 1},
        {"a firm whose flag is missing counts as a firm", {{Tx("pa_isLegalPerson"), QString()}},
         {Tx("Сидоров П.И."), Tx("должность")}, {}, 1},
        {"a person: no director at all", {{Tx("pa_isLegalPerson"), Tx("0")}}, {},
         {Tx("Сидоров"), Tx("Директор"), Tx("должность")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrinted p;
        LoadAccountActs(p.tbAct, {actRow(c.fields)});
        const TPreparedReport r = p.reports->act.prepare();
        ASSERT_EQ(r.pages.size(), 4u);
        const QString first = pageText(r.pages[0]);
        for (const QString& s : c.shown)
            EXPECT_TRUE(first.contains(s)) << s.toStdString() << "\n" << first.toStdString();
        for (const QString& s : c.hidden)
            EXPECT_FALSE(first.contains(s)) << s.toStdString() << "\n" << first.toStdString();
        EXPECT_EQ(first.count(Tx("\nподпись")), c.signCaptions) << first.toStdString();
    }
}

TEST(PersonalAccountActPrint, TheChargeTheReductionAndTheResultInWords)
{
    TPrinted p;
    LoadAccountActs(p.tbAct, {actRow({{Tx("pa_inn"), Tx("7716123456")}, {Tx("pa_phone"), Tx(" ")}})});
    const QString first = pageText(p.reports->act.prepare().pages.at(0));
    EXPECT_TRUE(first.contains(Tx("Акт № А-000007 от 30.11.2026"))) << first.toStdString();
    EXPECT_TRUE(first.contains(Tx("\nООО \"Вендинг Плюс\", ИНН 7716123456\n"))) << first.toStdString();
    EXPECT_TRUE(first.contains(Tx("Использование Сервиса Зорвикс за ноябрь 2026 г."))) << first.toStdString();
    // 4200 + 300.50 - 500.
    EXPECT_TRUE(first.contains(money("4 500", "50"))) << first.toStdString();
    EXPECT_TRUE(first.contains(money("500", "00")));
    EXPECT_TRUE(first.contains(Tx("на сумму ") + money("4 000", "50") + Tx(" руб.")));
    EXPECT_TRUE(first.contains(Tx("Четыре тысячи рублей 50 копеек"))) << first.toStdString();
}

TEST(PersonalAccountActPrint, MachinesPhonesAndMicroMarketsEachOnTheirPage)
{
    TPrinted p;
    LoadAccountActs(p.tbAct, {actRow({})});
    p.reports->loadActDetails(
        Tx("<root><vms>"
          "<vm><isMicromarket>0</isMicromarket><id>1</id><vm_model>Necta Kikko</vm_model>"
          "<vm_serialNumber>NK-20411</vm_serialNumber><audit_cnt>30</audit_cnt><docVmService_cnt>12</docVmService_cnt>"
          "<check_cnt>0</check_cnt></vm>"
          "<other><isMicromarket>1</isMicromarket><id>2</id><vm_model>Витрина</vm_model>"
          "<vm_serialNumber>ММ-1061</vm_serialNumber><check_cnt>412</check_cnt></other>"
          "<vm><isMicromarket>0</isMicromarket><id>3</id><vm_model>Saeco</vm_model><audit_cnt></audit_cnt></vm>"
          "</vms><sms>"
          "<s><phone>+79001110301</phone><sms_cnt>3</sms_cnt><parts_count>4</parts_count><amount>12.5</amount></s>"
          "<s><phone>+79001110302</phone><sms_cnt>1</sms_cnt><parts_count>2</parts_count><amount>6</amount></s>"
          "</sms></root>"));
    ASSERT_EQ(p.reports->tbActVm.recordCount(), 2);
    ASSERT_EQ(p.reports->tbActMicromarket.recordCount(), 1);
    ASSERT_EQ(p.reports->tbActSms.recordCount(), 2);
    EXPECT_TRUE(p.reports->tbActVm.fieldByName(QStringLiteral("check_cnt"))->isNull()) << "no checks print as nothing";

    const TPreparedReport r = p.reports->act.prepare();
    ASSERT_EQ(r.pages.size(), 4u);
    const QString machines = pageText(r.pages[1]);
    EXPECT_TRUE(machines.contains(Tx("Торговые автоматы за ноябрь 2026 г."))) << machines.toStdString();
    EXPECT_TRUE(machines.contains(Tx("\n1\nNecta Kikko\nNK-20411\n30\n12\n\n2\nSaeco\n"))) << machines.toStdString();
    EXPECT_FALSE(machines.contains(Tx("ММ-1061")));
    const QString sms = pageText(r.pages[2]);
    EXPECT_TRUE(sms.contains(Tx("\n1\n+79001110301\n3\n4\n") + money("12", "50"))) << sms.toStdString();
    // The footer sums the phones.
    EXPECT_TRUE(sms.contains(Tx("Итого\n4\n6\n") + money("18", "50"))) << sms.toStdString();
    const QString micromarkets = pageText(r.pages[3]);
    EXPECT_TRUE(micromarkets.contains(Tx("Микромаркеты за ноябрь 2026 г.")));
    EXPECT_TRUE(micromarkets.contains(Tx("\n1\nВитрина\nММ-1061\n\n\n412"))) << micromarkets.toStdString();

    // An answer that is not XML leaves no details of the last act behind.
    EXPECT_THROW(p.reports->loadActDetails(Tx("not xml")), Error);
    EXPECT_EQ(p.reports->tbActVm.recordCount() + p.reports->tbActMicromarket.recordCount()
                  + p.reports->tbActSms.recordCount(),
              0);
}

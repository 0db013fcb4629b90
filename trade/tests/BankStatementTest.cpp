// The bank statement reader over small texts: where sections begin and end,
// how values are read, the code page of a file, the check that refuses a
// statement before anything is made; and the search of the firm, the client
// and the employee a payment names.

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"
#include "trade/money/BankStatement.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(BankStatementReader, "unit");
ZX_SUITE_LABELS(BankStatementMatch, "unit");

using namespace zx;

namespace {

// A sound section with the values given, in the format's line order; a null
// date leaves the "Дата" line out.
QString section(const QString& extra = QString(), const QString& amount = QStringLiteral("1500.50"),
                const QString& start = QStringLiteral("СекцияДокумент=Платежное поручение"),
                const QString& date = QStringLiteral("03.06.2025"))
{
    const QString dateLine = date.isNull() ? QString() : QStringLiteral("Дата=") + date + u'\n';
    return start + QStringLiteral("\nНомер=17\n") + dateLine + QStringLiteral("Сумма=") + amount
           + QStringLiteral("\nПлательщик=ООО \"Ромашка\"\nПолучатель=ООО «Вендинг»\n") + extra
           + QStringLiteral("КонецДокумента\n");
}

QStringList fragments(const TBankStatement& s)
{
    QStringList out;
    for (const TStatementSection& sec : s.sections())
        out << s.fragment(sec).toString();
    return out;
}

struct ReaderCase {
    const char* name;
    QString text;
    int sections;
    // The first section's payer, as read.
    QString payer;
};

} // namespace

TEST(BankStatementReader, SectionsBeginAndEndAsTheFormatSays)
{
    const QString head = QStringLiteral("1CClientBankExchange\nВерсияФормата=1.03\nКодировка=Windows\n");
    const ReaderCase cases[] = {
        {"no section", head + QStringLiteral("КонецФайла\n"), 0, {}},
        {"one", head + section(), 1, QStringLiteral("ООО \"Ромашка\"")},
        {"unclosed last dropped", head + section() + QStringLiteral("СекцияДокумент=X\nПлательщик=Y\n"), 1,
         QStringLiteral("ООО \"Ромашка\"")},
        {"lower-case start opens",
         section(QString(), QStringLiteral("1"), QStringLiteral("секциядокумент=Платежное поручение")), 1,
         QStringLiteral("ООО \"Ромашка\"")},
        {"end with a blank does not close",
         QStringLiteral("СекцияДокумент=A\nПлательщик=П\nКонецДокумента \nПолучатель=R\nКонецДокумента\n"), 1,
         QStringLiteral("П")},
        {"nested start is an ordinary line",
         QStringLiteral("СекцияДокумент=A\nСекцияДокумент=B\nПлательщик=П\nКонецДокумента\n"), 1,
         QStringLiteral("П")},
        {"lines outside ignored",
         QStringLiteral("Плательщик=Снаружи\n") + section() + QStringLiteral("Плательщик=После\n"), 1,
         QStringLiteral("ООО \"Ромашка\"")},
        {"mixed line ends",
         QStringLiteral("СекцияДокумент=A\r\nПлательщик=П\rПолучатель=R\nКонецДокумента\r\n"
                        "СекцияДокумент=B\rПлательщик=Q\rКонецДокумента"),
         2, QStringLiteral("П")},
        {"repeated key: the first counts",
         QStringLiteral("СекцияДокумент=A\nПлательщик=Первый\nПлательщик=Второй\nКонецДокумента\n"), 1,
         QStringLiteral("Первый")},
        {"fallback key", QStringLiteral("СекцияДокумент=A\nПлательщик=\nПлательщик1=Запасной\nКонецДокумента\n"), 1,
         QStringLiteral("Запасной")},
        {"key is case-sensitive and whole",
         QStringLiteral("СекцияДокумент=A\nплательщик=нет\nПлательщикИНН=1\nПлательщик1= Да\t\nКонецДокумента\n"), 1,
         QStringLiteral("Да")},
    };
    for (const ReaderCase& c : cases) {
        const TBankStatement s(c.text);
        ASSERT_EQ(int(s.sections().size()), c.sections) << c.name;
        if (c.sections == 0)
            continue;
        EXPECT_EQ(s.value(s.sections()[0], u"Плательщик", u"Плательщик1"), c.payer) << c.name;
        // Every fragment is a slice of the text, from the opening line to
        // "КонецДокумента".
        for (const QString& f : fragments(s)) {
            EXPECT_TRUE(c.text.contains(f)) << c.name;
            EXPECT_TRUE(f.endsWith(QStringLiteral("КонецДокумента"))) << c.name;
        }
    }
}

TEST(BankStatementReader, ValuesAreTrimmedOfBlanksAndControlCharacters)
{
    const QString text = QStringLiteral("СекцияДокумент=A\nПолучатель=\t  ИП Петров \x01\x7f  \nСумма=\nКонецДокумента");
    const TBankStatement s(text);
    ASSERT_EQ(s.sections().size(), 1u);
    EXPECT_EQ(s.value(s.sections()[0], u"Получатель"), QStringLiteral("ИП Петров"));
    EXPECT_EQ(s.value(s.sections()[0], u"Сумма"), QString());
    EXPECT_EQ(s.value(s.sections()[0], u"Номер"), QString());
    EXPECT_EQ(s.sections()[0].firstLine, 1);
}

TEST(BankStatementReader, AFileIsWindows1251UnlessItsHeaderSaysDos)
{
    // 866 has no « »: the names keep to what it holds.
    const QString text = QString(QStringLiteral("1CClientBankExchange\nКодировка=%1\n") + section())
                             .replace(QChar(0x00ab), QChar(u'"'))
                             .replace(QChar(0x00bb), QChar(u'"'));
    const QByteArray ansi = toCp1251(text.arg(QStringLiteral("Windows")));
    EXPECT_EQ(DecodeBankStatement(ansi), text.arg(QStringLiteral("Windows")));
    const QByteArray oem = toCp866(text.arg(QStringLiteral("DOS")));
    const QString decoded = DecodeBankStatement(oem);
    EXPECT_EQ(decoded, text.arg(QStringLiteral("DOS")));
    EXPECT_EQ(TBankStatement(decoded).sections().size(), 1u);
    // The header ends at the first section: a DOS line inside one does not count.
    const QByteArray late = toCp1251(section(QStringLiteral("Кодировка=DOS\n")));
    EXPECT_EQ(DecodeBankStatement(late), section(QStringLiteral("Кодировка=DOS\n")));
}

TEST(BankStatementReader, AmountsAndDatesAreTheFormatsOwn)
{
    double amount = 0;
    EXPECT_TRUE(TBankStatement::parseAmount(u"1500.50", &amount));
    EXPECT_DOUBLE_EQ(amount, 1500.5);
    EXPECT_TRUE(TBankStatement::parseAmount(u"7", &amount));
    for (const char16_t* bad : {u"1500,50", u"", u"-5", u"0", u"0.00", u"1.", u".5", u"1.005", u"1e3", u"12345678901234",
                                u" 5", u"5.0x"})
        EXPECT_FALSE(TBankStatement::parseAmount(bad, nullptr)) << QString::fromUtf16(bad).toStdString();
    QDate d;
    EXPECT_TRUE(TBankStatement::parseDate(u"03.06.2025", &d));
    EXPECT_EQ(d, QDate(2025, 6, 3));
    for (const char16_t* bad : {u"2025-06-03", u"3.6.2025", u"31.02.2025", u"03/06/2025", u"", u"03.06.25"})
        EXPECT_FALSE(TBankStatement::parseDate(bad, nullptr)) << QString::fromUtf16(bad).toStdString();
}

TEST(BankStatementReader, TheCheckNamesTheFirstFaultBeforeAnythingIsMade)
{
    struct Case {
        const char* name;
        QString text;
        QString fault; // a piece of the message; empty: sound
    };
    const QString good = section() + section(QStringLiteral("ДатаСписано=04.06.2025\n"));
    const QString payment = QStringLiteral("СекцияДокумент=Платежное поручение");
    const Case cases[] = {
        {"sound", good, {}},
        {"comma decimals", good + section(QString(), QStringLiteral("1500,50")), QStringLiteral("\"Сумма\" = \"1500,50\"")},
        {"no amount", section(QString(), QString()), QStringLiteral("\"Сумма\"")},
        {"debit date", section(QStringLiteral("ДатаСписано=2025-06-04\n")), QStringLiteral("\"ДатаСписано\"")},
        // The payment's own date is required, unlike the debit date.
        {"no date", section(QStringLiteral("ДатаСписано=04.06.2025\n"), QStringLiteral("1500.50"), payment, QString()),
         QStringLiteral("\"Дата\" = \"\"")},
        {"empty date", section(QString(), QStringLiteral("1500.50"), payment, QStringLiteral("")),
         QStringLiteral("\"Дата\" = \"\"")},
        {"ISO date", section(QString(), QStringLiteral("1500.50"), payment, QStringLiteral("2025-06-03")),
         QStringLiteral("\"Дата\" = \"2025-06-03\"")},
        {"no such day", good + section(QString(), QStringLiteral("1500.50"), payment, QStringLiteral("31.06.2025")),
         QStringLiteral("\"Дата\" = \"31.06.2025\"")},
        {"long account", section(QStringLiteral("ПолучательРасчСчет=407028109380000123456\n")),
         QStringLiteral("длиннее 20 символов")},
        {"long BIK", section(QStringLiteral("ПлательщикБИК=0445252250\n")), QStringLiteral("\"ПлательщикБИК\"")},
        {"long INN", section(QStringLiteral("ПолучательИНН=7701234567890\n")), QStringLiteral("длиннее 12")},
        {"long KPP", section(QStringLiteral("ПлательщикКПП=7701010010\n")), QStringLiteral("длиннее 9")},
        {"long name", section(QStringLiteral("Плательщик1=") + QString(201, u'Я') + u'\n'),
         QStringLiteral("\"Плательщик1\"")},
    };
    for (const Case& c : cases) {
        const QString fault = TBankStatement(c.text).check();
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(fault.isEmpty()) << c.name << ": " << fault.toStdString();
            continue;
        }
        EXPECT_TRUE(fault.contains(c.fault)) << c.name << ": " << fault.toStdString();
        EXPECT_TRUE(fault.contains(QStringLiteral("№ \"17\""))) << c.name << ": " << fault.toStdString();
    }
    // The place: the third section, which starts on line 16.
    const QString fault = TBankStatement(good + section(QString(), QStringLiteral("1500,50"))).check();
    EXPECT_TRUE(fault.contains(QStringLiteral("Секция документа 3 (строка 16)"))) << fault.toStdString();
    // A hostile value is quoted short.
    const QString longFault = TBankStatement(section(QString(), QString(10000, u'9'))).check();
    EXPECT_LT(longFault.size(), 400);
}

TEST(BankStatementReader, AnOversizedTextIsRefused)
{
    QString big;
    big.resize(kMaxBankStatementSize + 1, u'x');
    EXPECT_THROW(TBankStatement{big}, Error);
    QByteArray bytes(kMaxBankStatementSize + 1, 'x');
    EXPECT_THROW(DecodeBankStatement(bytes), Error);
}

TEST(BankStatementMatch, NamesAreNormalisedBeforeTheyAreCompared)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Общество с ограниченной ответственностью «Ромашка»"), QStringLiteral("ООО Ромашка")},
        {QStringLiteral("ООО «Ромашка»"), QStringLiteral("ООО Ромашка")},
        {QStringLiteral("  закрытое акционерное общество   \"Север\"  "), QStringLiteral("ЗАО Север")},
        {QStringLiteral("ОТКРЫТОЕ АКЦИОНЕРНОЕ ОБЩЕСТВО Кафе O'Brien"), QStringLiteral("ОАО Кафе OBrien")},
        {QStringLiteral("ИП    Петров"), QStringLiteral("ИП Петров")},
        {QStringLiteral("\"\""), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeName(c.in), c.out) << c.in.toStdString();
    EXPECT_TRUE(IsSalaryPayment(QStringLiteral("Перечисление ЗАРАБОТНОЙ ПЛАТЫ за май")));
    EXPECT_TRUE(IsSalaryPayment(QStringLiteral("заработная плата за июнь")));
    EXPECT_FALSE(IsSalaryPayment(QStringLiteral("Оплата по счёту 12")));
}

TEST(BankStatementMatch, TheFirmDecidesTheDirection)
{
    TBankParties firms;
    firms.add(1, QStringLiteral("ООО «Вендинг»"), QStringLiteral("Общество с ограниченной ответственностью «Вендинг»"),
              QStringLiteral("7701234567"), false, false);
    firms.add(2, QStringLiteral("ИП Петров"), QString(), QString(), false, false);
    // Both sides are the firm: a transfer between its own accounts goes out.
    TFirmMatch m = FindStatementFirm(firms, QStringLiteral("ООО \"Вендинг\""), QString(),
                                     QStringLiteral("ООО «Вендинг»"), QString());
    ASSERT_TRUE(m.firm);
    EXPECT_EQ(m.firm->id, 1);
    EXPECT_TRUE(m.outgoing);
    // The payer is someone else: the receiver's INN finds the firm.
    m = FindStatementFirm(firms, QStringLiteral("ООО Ромашка"), QStringLiteral("7705000001"),
                          QStringLiteral("Вендинг"), QStringLiteral("7701234567"));
    ASSERT_TRUE(m.firm);
    EXPECT_EQ(m.firm->id, 1);
    EXPECT_FALSE(m.outgoing);
    // Empty INNs on both sides never find the firm without INN.
    m = FindStatementFirm(firms, QStringLiteral("Кто-то"), QString(), QStringLiteral("Другой"), QString());
    EXPECT_FALSE(m.firm);
    // An empty normalised name finds no firm with an empty full name either.
    m = FindStatementFirm(firms, QStringLiteral("\"\""), QString(), QStringLiteral("''"), QString());
    EXPECT_FALSE(m.firm);
}

TEST(BankStatementMatch, ClientsAndEmployeesAreFoundLiveFirst)
{
    TBankParties clients;
    clients.add(10, QStringLiteral("Старая Ромашка"), QString(), QStringLiteral("7705000001"), false, true);
    clients.add(11, QStringLiteral("Иванов И.И."), QString(), QStringLiteral("500100732259"), true, false);
    clients.add(2, QStringLiteral("ООО \"Ромашка\""), QStringLiteral("Общество с ограниченной ответственностью Ромашка"),
                QStringLiteral("7705000001"), false, false);
    clients.add(12, QStringLiteral("ТД Север"), QString(), QString(), false, true);
    clients.add(13, QStringLiteral("ТД Север"), QString(), QString(), false, false);

    // By INN, the live one over its deleted twin read before it.
    const TBankParty* c = FindStatementClient(clients, QStringLiteral("Неважно"), QStringLiteral("7705000001"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 2);
    // «Ромашка» in the statement is the full name's "Ромашка".
    c = FindStatementClient(clients, QStringLiteral("ООО «Ромашка»"), QString());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 2);
    // A physical person never by INN, only by name.
    EXPECT_FALSE(FindStatementClient(clients, QStringLiteral("Иван Иванов"), QStringLiteral("500100732259")));
    c = FindStatementClient(clients, QStringLiteral("иванов и.и."), QStringLiteral("500100732259"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 11);
    // By name, the live twin.
    c = FindStatementClient(clients, QStringLiteral("ТД  Север"), QString());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 13);

    TBankParties employees;
    employees.add(4, QStringLiteral("Иванов Иван Петрович"), QString(), QString(), false, true);
    employees.add(2, QStringLiteral(" Иванов Иван Петрович "), QString(), QString(), false, false);
    const TBankParty* e = employees.byPlainName(QStringLiteral("ИВАНОВ ИВАН ПЕТРОВИЧ"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 2);
    EXPECT_FALSE(employees.byPlainName(QStringLiteral("Иванов Иван")));
}

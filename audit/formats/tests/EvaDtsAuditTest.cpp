#include "audit/formats/AuditSheet.h"
#include "audit/formats/DTSProtocol.h"
#include "audit/formats/EvaDtsAudit.h"
#include "audit/formats/tests/AuditSheetDump.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "testsupport/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zx;

namespace {

const TDTSProtocol& evaDictionary()
{
    static const TDTSProtocol p = [] {
        TDTSProtocol d;
        d.loadFromFile(zx::test::SourceDir() + QStringLiteral("/audit/formats/dtsprotocol"));
        return d;
    }();
    return p;
}

TEvaDtsAudit evaAudit(const char* report, TVMModelInfo model = {})
{
    TEvaDtsAudit a;
    a.auditFile = toCp1251(QString::fromUtf8(report));
    a.model = model;
    a.point = QStringLiteral("ТЦ \"Радуга\"");
    a.auditReason = QStringLiteral("Инкассация");
    a.auditDt = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41));
    return a;
}

TAuditSheet evaRender(const TEvaDtsAudit& audit)
{
    TAuditSheet s;
    showEvaDtsAudit(s, audit, [] () -> const TDTSProtocol& { return evaDictionary(); });
    return s;
}

// Compares with tests/golden/<name>.txt; ZX_UPDATE_GOLDEN=1 writes it instead.
void expectGolden(const TAuditSheet& sheet, const char* name)
{
    const QString path = (zx::test::SourceDir() + QStringLiteral("/audit/formats/tests/golden/%1.txt")).arg(QLatin1String(name));
    const QString dump = AuditSheetDump(sheet);
    if (qEnvironmentVariableIsSet("ZX_UPDATE_GOLDEN")) {
        SaveStringToFile(path, dump.toUtf8());
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList want = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList got = dump.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < qMax(want.size(), got.size()); ++i)
        ASSERT_EQ(got.value(i), want.value(i)) << name << ", line " << i + 1;
}

// The row holding the text in column 0, -1 when none does.
int evaRowOf(const TAuditSheet& s, const QString& text)
{
    for (int r = 0; r < s.usedRows(); ++r)
        if (s.text(0, r) == text)
            return r;
    return -1;
}

QStringList evaColumn0(const TAuditSheet& s, int from, int count)
{
    QStringList out;
    for (int r = from; r < from + count; ++r)
        out.append(s.text(0, r));
    return out;
}

const char* const kEvaBare = "ID1*12345*ABC\r\nCA2*1000*10*500*5\r\nVA1*1500*15*700*7\r\n";

const char* const kEvaFull =
    "DXS*RST7654321*VA*V0/6*1\r\n"
    "ST*001*0001\r\n"
    "ID1*ZXA000481*Sapfir 8*0*Лобби**481\r\n"
    "ID4*2*643*RUB\r\n"
    "CB1*CB-77*MDB*112\r\n"
    "VA1*421350*610*41000*58*0*0*0*0*0*0*0*0\r\n"
    "VA2*1200*12*0*0*300\r\n"
    "VA3*0*0*0*0\r\n"
    "CA1*CM-5512*MDB CC*0310\r\n"
    "CA2*351200*512*38000*51\r\n"
    "CA3*360000*210000*40000*110000*2960000*1710000*320000*930000*0*0\r\n"
    "CA4*12000*0*96000*0\r\n"
    "CA7*0*0*0*0\r\n"
    "CA8*500*3500\r\n"
    "CA9*0*0\r\n"
    "CA10*20000*150000\r\n"
    "CA11*1000*40*12*28*310*95*215\r\n"
    "CA11*500*22*22*0*180*180*0\r\n"
    "CA11*10000*15*1*14*120*10*110\r\n"
    "CA14*5000*6*6*48*48\r\n"
    "CA14*10000*5*5*31*30\r\n"
    "CA15*163000*0\r\n"
    "CA17*00*1000*85*0*0\r\n"
    "CA17*01*500*40*0*0*1\r\n"
    "CA17*02*2000000000*3\r\n"
    "DA1*RD-02*Reader*0100\r\n"
    "DA2*70150*98*6200*9\r\n"
    "DA3*52000*6200\r\n"
    "DA4*8000*1200\r\n"
    "LA1*1*5*5000*12*140\r\n"
    "LA1*1*12*6000*8*95\r\n"
    "LA1*2*12*5500*2*11\r\n"
    "LA1*10*101*7000*1*3\r\n"
    "LA1*1*005*4500*4*60\r\n"
    "PA1*5*5000*Вода*12*10*0*0\r\n"
    "EA3*17*260307*0905*TERM01*260228*1710*TERM01**17*17\r\n"
    "MA5*TEMP*6*C\r\n"
    "G85*2AFE\r\n"
    "SE*40*0001\r\n"
    "DXE*1*1\r\n";

const char* const kEvaStatistics =
    "ID1*000777*Snack 6x8\r\n"
    "CA2*100*1\r\n"
    "LA1*1*A5*5000*1*2\r\n"
    "PA1*A5*5000*Сникерс*10*8*150*0\r\n"
    "PA2*12*60000*120*600000*1*500*2*1000\r\n"
    "PA3*1*0*4*0\r\n"
    "PA4*0*0*9*0\r\n"
    "PA7*A5*CA*0*5500*13*71500*130*715000\r\n"
    "PA7*A5*DA*0*9999*99*99*99*99\r\n"
    "PA1*B3*4500*Твикс*10*8*150*1\r\n"
    "PA7*B3*CA*1*9999*99*99*99*99\r\n"
    "PA7*B3*ca**4700\r\n"
    "PA1*99*1*Не ячейка\r\n";

TVMModelInfo evaSnackModel()
{
    TVMModelInfo m;
    m.snack_shelf = 6;
    m.snack_spiral = 8;
    m.min_snack_cell = 11;
    return m;
}

} // namespace

TEST(EvaDtsSheet, BareReportGivesHeaderFullFinancialTableAndTheIdLineAmongOthers)
{
    expectGolden(evaRender(evaAudit(kEvaBare)), "bare");
}

TEST(EvaDtsSheet, FullReport)
{
    TVMModelInfo m;
    m.eva_pricelist_normal = 1;
    m.eva_pricelist_card = 2;
    expectGolden(evaRender(evaAudit(kEvaFull, m)), "full");
}

TEST(EvaDtsSheet, StatisticsWhenTheModelIgnoresPriceLists)
{
    TVMModelInfo m = evaSnackModel();
    m.ignore_LA1 = true;
    expectGolden(evaRender(evaAudit(kEvaStatistics, m)), "statistics");
}

TEST(EvaDtsSheet, CoinTypesOfTheTubesWithoutTubeLines)
{
    expectGolden(evaRender(evaAudit("ID1*1\r\nCA15*9000*0*12* 4 **0\r\nEA3*1\r\n")), "coin-types");
}

TEST(EvaDtsSheet, BillsReceivedFallBackToTheOlderElements)
{
    const struct {
        const char* report;
        const char* resettable;
        const char* total;
    } cases[] = {
        {"CA3*1*2*3*400*5*6*7*800", "400", "800"},
        {"CA3*1*2*3*400*5*6*7*800*900*1000", "900", "1000"},
        {"CA3*1*2*3**5*6*7**900", "900", ""},
        {"CA3*1*2*3*400*5*6*7*800**", "400", "800"},
    };
    for (const auto& c : cases) {
        const TAuditSheet s = evaRender(evaAudit(c.report));
        const int r = evaRowOf(s, QStringLiteral("Сумма поступивших банкнот"));
        ASSERT_GT(r, 0);
        EXPECT_EQ(s.text(4, r), QString::fromUtf8(c.resettable)) << c.report;
        EXPECT_EQ(s.text(5, r), QString::fromUtf8(c.total)) << c.report;
    }
}

TEST(EvaDtsSheet, PriceListsAndProductsAreOrderedAsTextsWithNumbersPadded)
{
    const TAuditSheet s = evaRender(evaAudit(kEvaFull));
    const int caption = evaRowOf(s, QStringLiteral("СЧЕТЧИКИ ПРОДАЖ"));
    ASSERT_GT(caption, 0);
    const int d = caption + 1;
    EXPECT_EQ((QStringList{s.text(2, d), s.text(5, d), s.text(8, d)}),
              (QStringList{QStringLiteral("Прайс-лист 1"), QStringLiteral("Прайс-лист 10"),
                           QStringLiteral("Прайс-лист 2")}));
    EXPECT_EQ(evaColumn0(s, d + 2, 4), (QStringList{"5", "12", "005", "101"}));
    // 12 in lists 1 and 2; 101 only in list 10; 005 apart from 5.
    EXPECT_EQ((QStringList{s.text(1, d + 3), s.text(7, d + 3), s.text(4, d + 3)}),
              (QStringList{"6000", "5500", ""}));
    EXPECT_EQ(s.text(4, d + 5), QStringLiteral("7000"));
    EXPECT_EQ(s.text(1, d + 4), QStringLiteral("4500"));
    EXPECT_EQ(s.text(1, d + 2), QStringLiteral("5000"));
    // The table's bottom line is under every column of the last product.
    for (int c = 0; c <= 9; ++c)
        EXPECT_EQ(s.cell(c, d + 5)->style.bottom, TAuditEdge::Medium) << c;
}

TEST(EvaDtsSheet, PriceListsComeFromTheModelAndAPriceListThatIsNoNumberSendsTheLinesToOthers)
{
    TVMModelInfo m;
    m.eva_pricelist_normal = 1;
    m.eva_pricelist_card = 2;
    const TAuditSheet good = evaRender(evaAudit("LA1*2*1*10*1*1\r\nLA1*1*1*10*1*1\r\n", m));
    const int d = evaRowOf(good, QStringLiteral("СЧЕТЧИКИ ПРОДАЖ")) + 1;
    EXPECT_EQ(good.text(2, d), QStringLiteral("Нормальные продажи"));
    EXPECT_EQ(good.text(5, d), QStringLiteral("Продажи по картам"));

    const TAuditSheet bad = evaRender(evaAudit("LA1*1*7*10*1*1\r\nLA1*x*8*10*1*1\r\nPA1*7*10\r\n", m));
    EXPECT_EQ(evaRowOf(bad, QStringLiteral("СЧЕТЧИКИ ПРОДАЖ")), -1);
    EXPECT_EQ(evaRowOf(bad, QStringLiteral("СТАТИСТИКА ПРОДАЖ")), -1); // a product was already listed
    const int others = evaRowOf(bad, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ"));
    ASSERT_GT(others, 0);
    EXPECT_EQ(evaColumn0(bad, others + 1, 10),
              (QStringList{"Номер прайс-листа", "Продукт", "Цена", "Продаж с обнуления", "Продаж всего",
                           "Номер прайс-листа", "Продукт", "Цена", "Продаж с обнуления", "Продаж всего"}));
    EXPECT_EQ(bad.text(4, others + 6), QStringLiteral("x"));
}

TEST(EvaDtsSheet, ABadPriceListInTheSecondPassLeavesTheTableAndGoesOnBelowIt)
{
    // The same product under another case is one product; its own id is
    // refused by the numbering, so its price list is first read in the second
    // pass.
    TVMModelInfo m = evaSnackModel();
    const TAuditSheet s = evaRender(evaAudit("LA1*1*A5*10*1*2\r\nLA1*z*a5*10*1*1\r\n", m));
    const int caption = evaRowOf(s, QStringLiteral("СЧЕТЧИКИ ПРОДАЖ"));
    ASSERT_GT(caption, 0);
    EXPECT_EQ(s.text(0, caption + 3), QStringLiteral("A5"));
    const int others = evaRowOf(s, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ"));
    EXPECT_GT(others, caption + 3);
    EXPECT_EQ(s.text(4, others + 6), QStringLiteral("z"));
}

TEST(EvaDtsSheet, PriceListsRefusedByTheNumberingGiveStatisticsAndAreNotListed)
{
    const TAuditSheet s = evaRender(evaAudit("LA1*1*70*10*1*1\r\nLA1*1*20*10*1*1\r\nPA1*A5*5000*Вода\r\n",
                                             evaSnackModel()));
    EXPECT_EQ(evaRowOf(s, QStringLiteral("СЧЕТЧИКИ ПРОДАЖ")), -1);
    const int stats = evaRowOf(s, QStringLiteral("СТАТИСТИКА ПРОДАЖ"));
    ASSERT_GT(stats, 0);
    EXPECT_EQ(s.text(0, stats + 3), QStringLiteral("A5"));
    EXPECT_EQ(s.text(2, stats + 3), QStringLiteral("Вода"));
    EXPECT_EQ(evaRowOf(s, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ")), -1);
}

TEST(EvaDtsSheet, CashSalesOfTheDefaultListOverrideOnlyPriceAndPaidCounters)
{
    TVMModelInfo m = evaSnackModel();
    m.ignore_LA1 = true;
    const TAuditSheet s = evaRender(evaAudit(kEvaStatistics, m));
    const int d = evaRowOf(s, QStringLiteral("СТАТИСТИКА ПРОДАЖ")) + 1;
    const int a5 = d + 2, b3 = d + 3;
    ASSERT_EQ(evaColumn0(s, a5, 2), (QStringList{"A5", "B3"}));
    const struct {
        int row;
        int col;
        const char* text;
    } cases[] = {
        {a5, 1, "5500"},  {a5, 7, "13"},   {a5, 8, "130"},  {a5, 9, "71500"}, {a5, 10, "715000"},
        {a5, 11, "1"},    {a5, 12, "2"},   {a5, 13, "500"}, {a5, 14, "1000"}, {a5, 6, ""},
        {b3, 1, "4700"},  {b3, 7, ""},     {b3, 6, "Отключено"}, {b3, 2, "Твикс"},
        {a5, 19, "1"},    {a5, 20, "4"},   {a5, 21, "0"},   {a5, 24, "9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.text(c.col, c.row), QString::fromUtf8(c.text)) << c.row << "," << c.col;
    // With the price lists ignored their lines are listed among the others, after ID1's two fields.
    const int others = evaRowOf(s, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ"));
    ASSERT_GT(others, b3 + 1);
    EXPECT_EQ(evaColumn0(s, others + 3, 2), (QStringList{"Номер прайс-листа", "Продукт"}));
    EXPECT_EQ(s.text(4, others + 4), QStringLiteral("A5"));
}

TEST(EvaDtsSheet, ACoinTypeThatIsNoNumberStopsTheSheetAfterWritingIt)
{
    TAuditSheet s;
    try {
        showEvaDtsAudit(s, evaAudit("CA15*9000*0*12*3*x\r\nLA1*1*5*10*1*1\r\nEA3*1\r\n"),
                        [] () -> const TDTSProtocol& { return evaDictionary(); });
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"x\""))) << e.message().toStdString();
    }
    const int types = evaRowOf(s, QStringLiteral("Тип монет"));
    ASSERT_GT(types, 0);
    EXPECT_EQ(s.text(1, types + 1), QStringLiteral("12"));
    EXPECT_EQ(s.text(1, types + 2), QStringLiteral("3"));
    EXPECT_EQ(s.text(0, types + 3), QStringLiteral("2")); // CA1505
    EXPECT_EQ(s.text(1, types + 3), QStringLiteral("x"));
    EXPECT_EQ(s.usedRows(), types + 4);
    EXPECT_FALSE(s.isUpdating());
}

TEST(EvaDtsSheet, TubeAmountsDoNotOverflow)
{
    const TAuditSheet s = evaRender(evaAudit(kEvaFull));
    const int total = evaRowOf(s, QStringLiteral("Итого"));
    ASSERT_GT(total, 0);
    EXPECT_EQ(s.text(2, total - 1), QStringLiteral("6000000000"));
    EXPECT_EQ(s.text(1, total), QStringLiteral("128"));
    EXPECT_EQ(s.text(2, total), QStringLiteral("6000105000"));
}

TEST(EvaDtsSheet, AWrongCheckValueMarksTheTitleRowAndChangesNothingElse)
{
    const TAuditSheet rightSheet = evaRender(evaAudit(kEvaFull));
    EXPECT_EQ(rightSheet.text(2, 0), QString());
    const QString right = AuditSheetDump(rightSheet);
    QString report = QString::fromUtf8(kEvaFull);
    report.replace(QStringLiteral("G85*2AFE"), QStringLiteral("G85*FFFF"));
    const TAuditSheet wrongSheet = evaRender(evaAudit(report.toUtf8().constData()));
    EXPECT_EQ(wrongSheet.text(2, 0), QStringLiteral("Контрольная сумма аудита не совпадает"));
    QStringList wrong = AuditSheetDump(wrongSheet).split(QLatin1Char('\n'));
    wrong.removeIf([](const QString& l) { return l.startsWith(QLatin1String("R0 C2 ")); });
    EXPECT_EQ(wrong.join(QLatin1Char('\n')).replace(QStringLiteral("\"FFFF\""), QStringLiteral("\"2AFE\"")), right);
}

TEST(EvaDtsSheet, LowerCaseSegmentsReadAndNameLikeUpperCase)
{
    const TAuditSheet upper = evaRender(evaAudit("ID1*ABC0042*M\r\nCA2*5*6\r\nEA3*1*2*3*4*5*6*7*8*9*10\r\n"));
    const TAuditSheet lower = evaRender(evaAudit("id1*ABC0042*M\r\nca2*5*6\r\nea3*1*2*3*4*5*6*7*8*9*10\r\n"));
    EXPECT_EQ(upper.text(2, 1), QStringLiteral("42"));
    EXPECT_EQ(lower.text(2, 1), QStringLiteral("42"));
    EXPECT_EQ(lower.text(5, evaRowOf(lower, QStringLiteral("Сумма продаж за наличные деньги"))), QStringLiteral("5"));
    const int others = evaRowOf(lower, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ"));
    // The tenth field of EA3 is named by its plain number.
    EXPECT_EQ(upper.text(0, evaRowOf(upper, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ")) + 12),
              QStringLiteral("Считываний всего"));
    EXPECT_EQ(lower.text(0, others + 12), QStringLiteral("Считываний всего"));
}

TEST(EvaDtsSheet, ADictionaryThatCannotBeLoadedLeavesTheSheetAsItWas)
{
    TAuditSheet s;
    s.setCell(0, 0, QStringLiteral("previous"), TAuditEdge::Default, TAuditEdge::Default, TAuditEdge::Default,
              TAuditEdge::Default, 1, TAuditAlign::General);
    TDTSProtocolLoader missing([] { return QStringLiteral("/nonexistent/dtsprotocol"); });
    EXPECT_THROW(showEvaDtsAudit(s, evaAudit(kEvaBare), [&] () -> const TDTSProtocol& { return missing.get(); }),
                 Error);
    EXPECT_EQ(s.cellCount(), 1);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("previous"));
}

TEST(EvaDtsSheet, HostileReportsGiveASheetOrAnErrorInBoundedSpace)
{
    QByteArray longLine = "EA3*";
    longLine += QByteArray(1 << 20, 'x');
    QByteArray manyFields = "ZZ9*";
    for (int i = 0; i < 30000; ++i)
        manyFields += "*";
    const QByteArray cases[] = {
        longLine,
        manyFields,
        QByteArray("ID1*\0*\0\r\nCA2*\0", 14),
        QByteArray("CA17*\xff*\xfe\r\nCA1703*1\rCA11*1\nCA1101*\n"),
        QByteArray("LA1*1*5*").repeated(20000),
        QByteArray("PA1*1\r\nPA7*1*CA*0*1*2*3*4*5\r\n").repeated(5000),
    };
    for (const QByteArray& report : cases) {
        TEvaDtsAudit a;
        a.auditFile = report;
        TAuditSheet s;
        try {
            showEvaDtsAudit(s, a, [] () -> const TDTSProtocol& { return evaDictionary(); });
        } catch (const Error&) {
        }
        EXPECT_LE(s.cellCount(), TAuditSheet::kMaxCells);
        EXPECT_FALSE(s.isUpdating());
    }
}

TEST(EvaDtsSheet, HeaderRowsAppearOnlyForWhatTheAuditHas)
{
    const struct {
        const char* what;
        const char* report;
        const char* point;
        const char* reason;
        QStringList labels; // column 0 of rows 1.. up to the empty row
    } cases[] = {
        {"everything", "ID1*1\r\nID4*2", "Точка", "Причина",
         {"Код ТА", "Дата и время", "Торговая точка", "Причина аудита", "Положение десятичной точки"}},
        {"nothing optional", "ID1*1\r\nID4**643", "", "", {"Код ТА", "Дата и время"}},
        {"reason only", "ID1*1", "", "Причина", {"Код ТА", "Дата и время", "Причина аудита"}},
    };
    for (const auto& c : cases) {
        TEvaDtsAudit a = evaAudit(c.report);
        a.point = QString::fromUtf8(c.point);
        a.auditReason = QString::fromUtf8(c.reason);
        a.auditDt = QDateTime();
        const TAuditSheet s = evaRender(a);
        EXPECT_EQ(evaColumn0(s, 1, int(c.labels.size())), c.labels) << c.what;
        EXPECT_EQ(s.cell(0, int(c.labels.size()) + 1), nullptr) << c.what;
        EXPECT_EQ(s.text(0, int(c.labels.size()) + 2), QStringLiteral("ФИНАНСОВЫЙ АУДИТ")) << c.what;
        EXPECT_EQ(s.text(2, 2), QString()) << c.what; // no date, no text
    }
}

TEST(EvaDtsSheet, OtherParametersLeaveOutTheTabledSegmentsAndLinesWithoutName)
{
    const TAuditSheet s = evaRender(evaAudit("DXS*1\r\nst*1\r\nEA1*1\r\nEA2*1\r\nEA3*x\r\nCA10*1\r\nCA1*m\r\n"
                                             "CA15*1\r\nCA17*1\r\nDA3*1\r\nDA2*d\r\nSA1*1\r\nPAX*1\r\nPA\r\n"
                                             "Pz1*1\r\nVA3*1\r\nVA4*v\r\n*1*2\r\nno star\r\n\r\nQ*\r\n"));
    const int others = evaRowOf(s, QStringLiteral("ПРОЧИЕ ПАРАМЕТРЫ"));
    ASSERT_GT(others, 0);
    QStringList values;
    for (int r = others + 1; r < s.usedRows(); ++r)
        values.append(s.text(4, r));
    // EA3, CA1, CA15, CA17, DA2, Pz1 (not a PA segment), VA4 and the empty field of Q.
    EXPECT_EQ(values, (QStringList{"x", "m", "1", "1", "d", "1", "v", ""}));
    EXPECT_EQ(s.text(0, others + 8), QStringLiteral("Q01"));
}

TEST(EvaDtsSheet, TubesWithoutTheirSumHaveNoSumRow)
{
    const TAuditSheet s = evaRender(evaAudit("CA17*00*100*3\r\nCA17*01*x*2\r\nCA17*02\r\n"));
    const int caption = evaRowOf(s, QStringLiteral("БУНКЕР СДАЧИ"));
    ASSERT_GT(caption, 0);
    EXPECT_EQ(s.text(0, caption + 1), QStringLiteral("Достоинство"));
    EXPECT_EQ((QStringList{s.text(0, caption + 2), s.text(1, caption + 2), s.text(2, caption + 2)}),
              (QStringList{"100", "3", "300"}));
    EXPECT_EQ((QStringList{s.text(0, caption + 3), s.text(1, caption + 3), s.text(2, caption + 3)}),
              (QStringList{"x", "2", "0"}));
    EXPECT_EQ((QStringList{s.text(0, caption + 4), s.text(1, caption + 4), s.text(2, caption + 4)}),
              (QStringList{"", "", "0"}));
    EXPECT_EQ((QStringList{s.text(0, caption + 5), s.text(1, caption + 5), s.text(2, caption + 5)}),
              (QStringList{"Итого", "5", "300"}));
}

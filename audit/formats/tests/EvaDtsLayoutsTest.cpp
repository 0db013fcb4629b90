// EVA-DTS reports as machines of different makers write them, built from the
// element layouts: sales counts in the price lists, in the product blocks or
// split between them; reports closed by a check value, by SE and DXE only or
// by nothing; copies cut short or damaged; reports far larger than any
// machine writes. Each goes through the sheet and the import plan alike.

#include "audit/formats/AuditSheet.h"
#include "audit/formats/DTSProtocol.h"
#include "audit/formats/DtsReport.h"
#include "audit/formats/EvaDtsAudit.h"
#include "audit/formats/ServiceImportPlan.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "testsupport/TestPaths.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace zx;

namespace {

const TDTSProtocol& layoutsDictionary()
{
    static const TDTSProtocol p = [] {
        TDTSProtocol d;
        d.loadFromFile(zx::test::SourceDir() + QStringLiteral("/audit/formats/dtsprotocol"));
        return d;
    }();
    return p;
}

// CRC-16/ARC bit by bit, apart from the table the program uses.
std::uint16_t layoutsCrc(const QByteArray& bytes)
{
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

// The report's lines as a machine closes them: G85 with the check value of
// the lines from ST on (each ended by CR LF), SE and DXE.
QStringList layoutsClosed(QStringList lines)
{
    QByteArray checked;
    bool from = false;
    for (const QString& l : lines) {
        from = from || l.startsWith(QLatin1String("ST*"));
        if (from)
            checked += toCp1251(l) + "\r\n";
    }
    lines << QStringLiteral("G85*%1").arg(layoutsCrc(checked), 4, 16, QLatin1Char('0')).toUpper()
          << QStringLiteral("SE*%1*0001").arg(lines.size()) << QStringLiteral("DXE*1*1");
    return lines;
}

QString layoutsText(const QStringList& lines, const char* end = "\r\n")
{
    return lines.join(QLatin1String(end)) + QLatin1String(end);
}

const QStringList kLayoutsHead = {
    QStringLiteral("DXS*ZXK0000001*VA*V0/6*1"), QStringLiteral("ST*001*0001"),
    QStringLiteral("ID1*90517939*Alfa 9**"),    QStringLiteral("ID4*2*643"),
    QStringLiteral("CA2*1800*12*900*6"),        QStringLiteral("CA3*229605*0*0*0*229605*0*0*0*0*0")};

const QStringList kLayoutsProducts = {
    QStringLiteral("PA1*11*5000*Вода"), QStringLiteral("PA2*120*600000*4*20000"),
    QStringLiteral("PA1*12*6000*Сок"),  QStringLiteral("PA2*65*390000*2*12000")};

QStringList layoutsReport(const QStringList& priceLists, bool products)
{
    return kLayoutsHead + priceLists + (products ? kLayoutsProducts : QStringList());
}

TServiceImportSettings layoutsSettings()
{
    TServiceImportSettings s;
    s.priceLists = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                    QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    return s;
}

TAuditSheet layoutsRender(const QString& text, int maxCells = TAuditSheet::kMaxCells)
{
    TEvaDtsAudit a;
    a.auditFile = toCp1251(text);
    a.model.eva_pricelist_normal = 1;
    TAuditSheet s;
    s.setMaxCells(maxCells);
    showEvaDtsAudit(s, a, []() -> const TDTSProtocol& { return layoutsDictionary(); });
    return s;
}

// The last value the plan gives a line's field, as text; "-" when none.
QString layoutsPlanned(const TServiceImportPlan& plan, int cell, const char* field)
{
    QString out = QStringLiteral("-");
    for (const TServiceImportLine& l : plan.lines)
        if (l.cell == cell && !l.isSnack)
            for (const TServiceImportOp& op : l.ops)
                if (op.kind == TServiceImportOp::Set && op.field == QLatin1String(field))
                    out = op.value.toString();
    return out;
}

// Every text of the sheet row whose first cell is the product.
QStringList layoutsProductRows(const TAuditSheet& s, const QString& product)
{
    QStringList out;
    for (int r = 0; r < s.usedRows(); ++r) {
        if (s.text(0, r) != product)
            continue;
        for (int c = 1; c < s.usedColumns(); ++c)
            out << s.text(c, r);
    }
    return out;
}

QString layoutsRaised(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(EvaDtsLayouts, SalesCountsComeFromEveryLayout)
{
    const struct {
        const char* layout;
        QStringList lines;
    } cases[] = {
        {"price lists with counts",
         layoutsReport({QStringLiteral("LA1*1*11*5000*4*120"), QStringLiteral("LA1*1*12*6000*2*65")}, true)},
        {"price lists without counts, counts in the product blocks",
         layoutsReport({QStringLiteral("LA1*1*11*5000"), QStringLiteral("LA1*1*12*6000")}, true)},
        {"product blocks only", layoutsReport({}, true)},
        {"one price list with counts, the other without",
         layoutsReport({QStringLiteral("LA1*1*11*5000*4*120"), QStringLiteral("LA1*1*12*6000")}, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const QString text = layoutsText(layoutsClosed(c.lines));
        const TServiceImportPlan plan = planEvaAuditImport(text, layoutsSettings());
        EXPECT_FALSE(plan.unfinished);
        EXPECT_EQ(layoutsPlanned(plan, 11, "normal_new"), QStringLiteral("120"));
        EXPECT_EQ(layoutsPlanned(plan, 12, "normal_new"), QStringLiteral("65"));
        EXPECT_EQ(layoutsPlanned(plan, 11, "new_normal_price"), QStringLiteral("50"));
        EXPECT_EQ(layoutsPlanned(plan, 12, "new_normal_price"), QStringLiteral("60"));

        const TAuditSheet s = layoutsRender(text);
        EXPECT_TRUE(layoutsProductRows(s, QStringLiteral("11")).contains(QStringLiteral("120")));
        EXPECT_TRUE(layoutsProductRows(s, QStringLiteral("12")).contains(QStringLiteral("65")));
        EXPECT_EQ(s.text(2, 0), QString()); // a whole report carries no mark
    }
}

// A product's block ends at the next product: one without counts of its own
// takes none of the next one's, in the sheet and in the import plan alike.
TEST(EvaDtsLayouts, AProductWithoutCountsOfItsOwnTakesNoneOfTheNextOnes)
{
    const QStringList lines =
        kLayoutsHead
        + QStringList{QStringLiteral("PA1*11*5000*Вода"), QStringLiteral("PA1*12*6000*Сок"),
                      QStringLiteral("PA2*65*390000*2*12000"), QStringLiteral("PA3*7*42000"), QStringLiteral("PA4*3*0")};
    const QString text = layoutsText(layoutsClosed(lines));
    const TServiceImportPlan plan = planEvaAuditImport(text, layoutsSettings());
    for (const char* field : {"normal_new", "test_new", "free_new"})
        EXPECT_EQ(layoutsPlanned(plan, 11, field), QStringLiteral("-")) << field;
    EXPECT_EQ(layoutsPlanned(plan, 11, "new_normal_price"), QStringLiteral("50"));
    EXPECT_EQ(layoutsPlanned(plan, 12, "normal_new"), QStringLiteral("65"));
    EXPECT_EQ(layoutsPlanned(plan, 12, "test_new"), QStringLiteral("7"));
    EXPECT_EQ(layoutsPlanned(plan, 12, "free_new"), QStringLiteral("3"));

    // The sheet's row of 11 holds its price and name and no count at all.
    const TAuditSheet s = layoutsRender(text);
    const QStringList water = layoutsProductRows(s, QStringLiteral("11"));
    ASSERT_GE(water.size(), 2);
    EXPECT_EQ(water.mid(0, 2), (QStringList{QStringLiteral("5000"), QStringLiteral("Вода")}));
    EXPECT_EQ(water.mid(2).join(QString()), QString()) << water.join(u'|').toStdString();
    EXPECT_TRUE(layoutsProductRows(s, QStringLiteral("12")).contains(QStringLiteral("65")));
}

TEST(EvaDtsLayouts, PriceListsWithoutCountsKeepTheirPricesAndTakeOnlyTheCounts)
{
    // The product block's price is that of another list than the machine's
    // normal one; the price list's own price stands.
    const QStringList lines = layoutsReport({QStringLiteral("LA1*1*11*5500"), QStringLiteral("LA1*1*12*6000*2*65")},
                                            true);
    const TServiceImportPlan plan = planEvaAuditImport(layoutsText(layoutsClosed(lines)), layoutsSettings());
    EXPECT_EQ(layoutsPlanned(plan, 11, "new_normal_price"), QStringLiteral("55"));
    EXPECT_EQ(layoutsPlanned(plan, 11, "normal_new"), QStringLiteral("120"));
    // A cell the price lists counted is not counted again from its block.
    int lines12 = 0;
    for (const TServiceImportLine& l : plan.lines)
        lines12 += l.cell == 12;
    EXPECT_EQ(lines12, 1);
}

TEST(EvaDtsLayouts, TheCheckValueHoldsWhateverTheLineEnds)
{
    EXPECT_EQ(layoutsCrc("123456789"), 0xBB3D); // the standard check of CRC-16/ARC
    const QStringList lines = layoutsClosed(layoutsReport({}, true));
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toHex().constData());
        EXPECT_EQ(CheckDtsTrailer(TDtsReport(layoutsText(lines, end))), TDtsTrailer::Verified);
    }
    // A line count SE that is wrong, as real machines write it, is no fault.
    QStringList wrongCount = lines;
    wrongCount[wrongCount.size() - 2] = QStringLiteral("SE*999*0001");
    EXPECT_EQ(CheckDtsTrailer(TDtsReport(layoutsText(wrongCount))), TDtsTrailer::Verified);
    // Lower-case hexadecimal digits are the same value.
    QStringList lower = lines;
    lower[lower.size() - 3] = lower[lower.size() - 3].toLower();
    EXPECT_EQ(CheckDtsTrailer(TDtsReport(layoutsText(lower))), TDtsTrailer::Verified);
}

TEST(EvaDtsLayouts, ADamagedLineUnderACheckValueIsMarkedAndRefused)
{
    QStringList lines = layoutsClosed(layoutsReport({}, true));
    // Bytes lost inside the CA3 line, the rest of the report intact.
    lines[5] = QStringLiteral("CA3*2296");
    const QString text = layoutsText(lines);
    EXPECT_EQ(CheckDtsTrailer(TDtsReport(text)), TDtsTrailer::Mismatch);

    const TAuditSheet s = layoutsRender(text);
    EXPECT_EQ(s.text(2, 0), QStringLiteral("Контрольная сумма аудита не совпадает"));
    EXPECT_EQ(s.cell(2, 0)->style.fontColor, 2); // red
    // The rest of the sheet is where it always is.
    EXPECT_EQ(s.text(0, 1), QStringLiteral("Код ТА"));
    EXPECT_EQ(s.text(2, 1), QStringLiteral("90517939"));

    EXPECT_EQ(layoutsRaised([&] { planEvaAuditImport(text, layoutsSettings()); }),
              QStringLiteral("Аудит не загружен, документ не изменён: Контрольная сумма аудита не совпадает."));
}

TEST(EvaDtsLayouts, AReportWithoutTrailerIsWarnedOfAndPlannedForAQuestion)
{
    const struct {
        const char* what;
        QString text;
        TDtsTrailer trailer;
        const char* count11; // what is left of the counts
    } cases[] = {
        // One maker closes nothing.
        {"no trailer at all", layoutsText(layoutsReport({}, true)), TDtsTrailer::Missing, "120"},
        // A copy cut inside a line loses the trailer with the rest.
        {"cut inside CA3", layoutsText(layoutsClosed(layoutsReport({}, true))).section(QStringLiteral("CA3*2296"), 0, 0)
                               + QStringLiteral("CA3*2296"),
         TDtsTrailer::Missing, "-"},
        {"SE and DXE without G85", layoutsText(layoutsReport({}, true) << QStringLiteral("SE*9*0001")
                                                                        << QStringLiteral("DXE*1*1")),
         TDtsTrailer::NoCheck, "120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckDtsTrailer(TDtsReport(c.text)), c.trailer);
        const TAuditSheet s = layoutsRender(c.text);
        const TServiceImportPlan plan = planEvaAuditImport(c.text, layoutsSettings());
        if (c.trailer == TDtsTrailer::Missing) {
            EXPECT_EQ(s.text(2, 0), DtsTrailerMissingText());
            EXPECT_TRUE(plan.unfinished);
        } else {
            EXPECT_EQ(s.text(2, 0), QString());
            EXPECT_FALSE(plan.unfinished);
        }
        EXPECT_EQ(layoutsPlanned(plan, 11, "normal_new"), QLatin1String(c.count11));
    }
}

TEST(EvaDtsLayouts, ASheetTooLargeIsAnErrorNotAShorterTable)
{
    // Products enough to outgrow the sheet, in either sales table.
    for (const bool priceLists : {true, false}) {
        SCOPED_TRACE(priceLists ? "price lists" : "product statistics");
        QStringList lines = kLayoutsHead;
        for (int i = 1; i <= 1000; ++i)
            lines << (priceLists ? QStringLiteral("LA1*1*%1*100*1*1").arg(i) : QStringLiteral("PA1*%1*100").arg(i));
        EXPECT_EQ(layoutsRaised([&] { layoutsRender(layoutsText(layoutsClosed(lines)), 2000); }),
                  QStringLiteral("Аудит слишком велик для таблицы: более 2000 ячеек."));
    }
}

TEST(EvaDtsLayouts, ReportsOfMoreProductsThanAMachineHasAreRefusedBeforePlanning)
{
    // 10 MB of product blocks.
    QString text = layoutsText(kLayoutsHead);
    const QString block = QStringLiteral("PA1*%1*100*Товар\r\nPA2*1*100*1*100\r\n");
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i)
        text += block.arg(i % 60 + 1);
    QElapsedTimer timer;
    timer.start();
    const QString error = layoutsRaised([&] { planEvaAuditImport(text, layoutsSettings()); });
    EXPECT_EQ(error, QStringLiteral("Аудит не загружен, документ не изменён: в отчёте больше 10000 строк продуктов "
                                    "(PA1 и LA1), автомату столько не нужно: отчёт повреждён или принадлежит "
                                    "другому автомату."));
    EXPECT_LT(timer.elapsed(), 20000);

    // A model with its numbering bounds the lines by its cells.
    TServiceImportSettings snack = layoutsSettings();
    snack.model.snack_shelf = 6;
    snack.model.snack_spiral = 8;
    snack.model.min_snack_cell = 11;
    QStringList lines = kLayoutsHead;
    for (int i = 0; i < 1001; ++i)
        lines << QStringLiteral("PA1*11*100");
    EXPECT_NE(layoutsRaised([&] { planEvaAuditImport(layoutsText(lines), snack); }).indexOf(QStringLiteral("1000 строк")),
              -1);
    lines.removeLast();
    EXPECT_EQ(layoutsRaised([&] { planEvaAuditImport(layoutsText(lines), snack); }), QStringLiteral("<no error>"));
}

// Real reports carry the elements of devices and blocks beyond the money and
// product ones: each is shown by its name, none by its raw code.
TEST(EvaDtsLayouts, EveryElementOfTheOtherParametersIsNamed)
{
    const QStringList lines =
        kLayoutsHead
        + QStringList{QStringLiteral("ID1*90517939*Alfa 9*0001*Вокзал*x*A-17*6*1"),
                      QStringLiteral("ID6*BAG-42"),
                      QStringLiteral("CB1*CB-1*VMC 9*0101*2.3.4"),
                      QStringLiteral("CA16*50*700"),
                      QStringLiteral("DA5*100*2*300*6*50*1*150*3"),
                      QStringLiteral("DA6*10*5"),
                      QStringLiteral("DA9*20*60"),
                      QStringLiteral("DA10*4*800*1*200"),
                      QStringLiteral("DB1*DB-7*Reader 2*0102"),
                      QStringLiteral("DB2*12000*40*3000*10"),
                      QStringLiteral("DB3*12000*3000"),
                      QStringLiteral("DB4*5000*1000"),
                      QStringLiteral("DB5*100*2*300*6*50*1*150*3"),
                      QStringLiteral("DB6*10*5"),
                      QStringLiteral("DB9*20*60"),
                      QStringLiteral("DB10*4*800*1*200"),
                      QStringLiteral("TA2*1000*10*200*2*500*5*100*1"),
                      QStringLiteral("TA3*300*3*100*1"),
                      QStringLiteral("TA5*400*4*100*1"),
                      QStringLiteral("EA6*251201*0930*OP7*PRICE"),
                      QStringLiteral("SA2*11*130*20*1"),
                      QStringLiteral("AM1*AM-3*Audit 2*1.2*A-9"),
                      QStringLiteral("FA1*FA-5*Modem 4*3.1*M-2"),
                      QStringLiteral("MC5*1*CUP*ON*1"),
                      QStringLiteral("PP1*11*2*Утро*4500*30*5")};
    const TAuditSheet s = layoutsRender(layoutsText(layoutsClosed(lines)));
    const QRegularExpression raw(QStringLiteral("^[A-Z]{2,3}[0-9]{3,4}$"));
    QStringList unnamed;
    for (int r = 0; r < s.usedRows(); ++r)
        if (raw.match(s.text(0, r)).hasMatch())
            unnamed << s.text(0, r);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
    // The named ones stand in the sheet under their names.
    QStringList shown;
    for (int r = 0; r < s.usedRows(); ++r)
        shown << s.text(0, r);
    for (const char* name : {"Уровень DTS", "Редакция ПО контроллера", "Продаж со смешанной оплатой безнал. 1 всего",
                             "Сумма продаж безнал. 2", "Сумма продаж за жетоны всего", "Серийный номер модуля аудита",
                             "Пункт конфигурации", "Номер акции", "Дата изменения настроек", "Номер кнопки выбора"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(name))) << name;
}

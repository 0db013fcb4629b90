// What the service documents' list and card ask of the server: the FROM
// texts as they stand, every column in its place with its caption and band.

#include "core/query/Selection.h"
#include "framework/base/FmInterface.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/VmServiceListInterfaces.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <memory>

namespace zx::test {
namespace {

// Adjacent literals join with nothing between them, so a piece may break inside a word, and the
// double blanks count in the comparison. Both subqueries group by docVmService_id, giving at most
// one row per document, so the joins to them cannot multiply the rows of Main. A null gram_receipt
// counts as pieces through coalesce(…,0) = 0. The in quantity in grams is scaled by weight:
// in_quantity 2 with base_weight 0.5 gives 2*0.5*1000 = 1000.
const char* const kGoldenListFrom =
        "tbDocVMService Main left join tbDocVMPlacing DocVMPlacing On DocVMPlacing.id = Main.docVmPlacing_id left join "
        "(select F.docVmService_id,  sum(case when coalesce(gram_receipt,0) = 0 then old_posting_quantity end) as old_p"
        "osting_item_quantity,  sum(case when gram_receipt = 1 then old_posting_quantity end) as old_posting_gram_quant"
        "ity,  sum(case when coalesce(new_gram_receipt,0) = 0 then new_posting_quantity end) as new_posting_item_quanti"
        "ty,  sum(case when new_gram_receipt = 1 then new_posting_quantity end) as new_posting_gram_quantity,  sum(case"
        " when coalesce(new_gram_receipt,0) = 0 then in_quantity end) as in_item_quantity,  sum(case when new_gram_rece"
        "ipt = 1 then in_quantity*NewNmk.base_weight*1000 end) as in_gram_quantity,  sum(case when coalesce(gram_receip"
        "t,0) = 0 then out_quantity end) as out_item_quantity,  sum(case when gram_receipt = 1 then out_quantity end) a"
        "s out_gram_quantity from tbDocVmServiceFiller F left join tbNomenclature NewNmk On NewNmk.id = F.new_nomenclat"
        "ure_id group by F.docVmService_id ) Filler On Filler.docVmService_id = Main.id left join (select S.docVmServic"
        "e_id, sum(snack_old_posting_quantity) as snack_old_posting_quantity,  sum(snack_new_posting_quantity) as snack"
        "_new_posting_quantity,  sum(snack_in_quantity) as snack_in_quantity,  sum(snack_out_quantity) as snack_out_qua"
        "ntity,  sum(snack_complaint_quantity) as snack_complaint_quantity from tbDocVmServiceSale S where S.isSnack = "
        "1 group by S.docVmService_id ) Sale On Sale.docVmService_id = Main.id ";
// NextService is the earliest document of the same vm_id whose docDt is strictly later, so one
// with an equal docDt does not count, and the last document of a machine gets nulls from the left
// join. The brace groups hold the row limits of different databases (first 1, top 1, rownum <= 1)
// and are compared as raw text, before one form is picked.
const char* const kGoldenCardFrom =
        "tbDocVMService Main left join tbDocVMPlacing DocVMPlacing On DocVMPlacing.id = Main.docVmPlacing_id left join "
        "tbDocVmService NextService On NextService.id = ({O select * from (}select {F first 1}{M top 1} M.id from tbDoc"
        "VmService M where M.docDt > Main.docDt and M.vm_id = Main.vm_id order by M.docDt {O ) where rownum <= 1})";
// The subquery yields one row per document with seventeen sums over the sales where isSnack = 0,
// and each filler row of that document is joined to that same row. With bev_container_1 = 10,
// total_quantity 3 and test_quantity null, a sale adds 10*(3 + 0) = 30 to container_1; without the
// coalesce the null would drop the sale from the sum.
const char* const kGoldenConsumablesFrom =
        "tbDocVMServiceFiller Main left join tbNomenclature Nmk On Nmk.id = Main.nomenclature_id left join tbNomenclatu"
        "re NmkNew On NmkNew.id = Main.new_nomenclature_id left join (select docVMService_id , sum(bev_container_1*(coa"
        "lesce(total_quantity,0) + coalesce(test_quantity,0))) as container_1, sum(bev_container_2*(coalesce(total_quan"
        "tity,0) + coalesce(test_quantity,0))) as container_2, sum(bev_container_3*(coalesce(total_quantity,0) + coales"
        "ce(test_quantity,0))) as container_3, sum(bev_container_4*(coalesce(total_quantity,0) + coalesce(test_quantity"
        ",0))) as container_4, sum(bev_container_5*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as contain"
        "er_5, sum(bev_container_6*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as container_6, sum(bev_co"
        "ntainer_7*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as container_7, sum(bev_container_8*(coale"
        "sce(total_quantity,0) + coalesce(test_quantity,0))) as container_8, sum(bev_container_9*(coalesce(total_quanti"
        "ty,0) + coalesce(test_quantity,0))) as container_9, sum(bev_container_10*(coalesce(total_quantity,0) + coalesc"
        "e(test_quantity,0))) as container_10, sum(bev_container_11*(coalesce(total_quantity,0) + coalesce(test_quantit"
        "y,0))) as container_11, sum(bev_container_12*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as cont"
        "ainer_12, sum(bev_container_13*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as container_13, sum("
        "bev_container_14*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as container_14, sum(bev_container_"
        "15*(coalesce(total_quantity,0) + coalesce(test_quantity,0))) as container_15, sum(bev_container_16*(coalesce(t"
        "otal_quantity,0) + coalesce(test_quantity,0))) as container_16, sum(bev_container_17*(coalesce(total_quantity,"
        "0) + coalesce(test_quantity,0))) as container_17 from tbDocVMServiceSale  where isSnack = 0  group by docVMSer"
        "vice_id) Sale On Sale.docVMService_id = Main.docVmService_id ";

// "alias=caption | band" of every column, in order; columns without a
// caption appear by alias alone.
QStringList Inventory(const TSelection& sel)
{
    QStringList out;
    for (int i = 0; i < sel.getColumnCount(); ++i) {
        const TSelectionColumn* c = sel.getColumn(i);
        QString line = c->alias;
        // A band is written only behind a caption, so a column that has a band but no caption
        // still shows as its bare alias. The inner parentheses are needed because + binds tighter
        // than ?:. Alias "name" with caption "Наименование" and no band gives "name=Наименование".
        if (!c->caption.isEmpty())
            line += QLatin1Char('=') + c->caption + (c->band.isEmpty() ? QString() : QStringLiteral(" | ") + c->band);
        out << line;
    }
    return out;
}

// The captioned columns alone.
QStringList Captions(const TSelection& sel)
{
    QStringList out;
    for (int i = 0; i < sel.getColumnCount(); ++i) {
        const TSelectionColumn* c = sel.getColumn(i);
        // Skipped columns leave no gap, so a list built here fixes the order of the visible
        // columns among themselves but does not notice a captionless column added, moved or
        // removed between them.
        if (!c->caption.isEmpty())
            out << c->caption + (c->band.isEmpty() ? QString() : QStringLiteral(" | ") + c->band);
    }
    return out;
}

// Each test gets a fresh fixture and hands an empty TSelection to the form-create handler, which
// fills it with FROM text, columns, calculated fields and details. The tests then only read that
// description and compare it with literal texts; no query is run here. A deliberate change to a
// layout therefore has to be made in the expected texts as well.
class DocVMServiceLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Owner comes first because both interface objects take its pointer in their constructors.
        // The fixture never deletes those two itself.
        owner = std::make_unique<QObject>();
        lists = new TVmServiceListInterfaces(owner.get());
        docs = new TDocVMServiceInterfaces(owner.get(), nullptr);
    }
    void listSelection(TSelection& sel)
    {
        // The handler gets the caller's selection by address and fills it in place, so nothing is
        // returned. Pass a newly declared selection, or the columns of an earlier call could mix
        // with the new ones.
        TFmCreateArgs a{&sel, nullptr};
        docs->fiDocVMServiceFormCreate(a);
    }
    void cardSelection(TSelection& sel)
    {
        TFmCreateArgs a{&sel, nullptr};
        docs->fiDocVMServiceCardFormCreate(a);
    }
    TSelection* detail(TSelection& sel, const char* table)
    {
        // The first detail with this table name wins. The comparison is case-sensitive, which
        // matters as the SQL texts spell the same tables both with VM and with Vm. Callers must
        // check for the null that a missing table gives before using the result.
        for (int i = 0; i < sel.getDetailCount(); ++i)
            if (sel.getDetail(i)->tableName == QLatin1String(table))
                return sel.getDetail(i);
        return nullptr;
    }

    std::unique_ptr<QObject> owner;
    TVmServiceListInterfaces* lists = nullptr;
    TDocVMServiceInterfaces* docs = nullptr;
};

TEST_F(DocVMServiceLayout, ListFromIsTheGoldenTextWithItsTrailingBlank)
{
    TSelection sel;
    listSelection(sel);
    // The row filters join the user after the list's own text.
    const QString golden = QString::fromUtf8(kGoldenListFrom);
    // Only the beginning is compared, since more joins follow. If the real text is shorter than
    // the golden one, left() returns all of it and the comparison still fails, printing both
    // texts.
    EXPECT_EQ(sel.from.left(golden.size()), golden);
    // This checks the constant itself: a golden text that had lost its last blank would still
    // match as a prefix, and the blank would no longer be tested.
    EXPECT_TRUE(golden.endsWith(QLatin1String("Main.id ")));
    // Trimming leaves the blanks before the first filter join open, but that join must be the
    // first thing after the golden text. The VmFilterUser join below may stand anywhere.
    EXPECT_TRUE(sel.from.mid(golden.size()).trimmed().startsWith(QLatin1String("inner join tbUser FirmFilterUser")));
    EXPECT_TRUE(sel.from.contains(QLatin1String("inner join tbUser VmFilterUser")));
    EXPECT_EQ(sel.tableName, QStringLiteral("tbDocVMService"));
}

TEST_F(DocVMServiceLayout, ListColumnsInOrderWithCaptionsAndBands)
{
    TSelection sel;
    listSelection(sel);
    const QStringList inventory = Inventory(sel);
    ASSERT_GE(inventory.size(), 2);
    // The entries have no "=", so this also proves that the two leading columns carry no caption.
    EXPECT_EQ(inventory.mid(0, 2), (QStringList{QStringLiteral("id"), QStringLiteral("isDeleted")}));
    // Captions such as "№", "Дата" and "Проведен" recur under several bands, so only caption and
    // band together tell the columns apart. The whole list is compared, and one captioned column
    // too many, too few or out of place fails the test.
    const QStringList expected{
        "Проведен | Документ", "№ | Документ", "Дата | Документ", "Дата и время | Документ", "Автор | Документ",
        "Ошибки проведения | Документ", "Организация | Документ", "Вид обслуживания | Документ",
        "Сотрудник | Документ", "Примечание | Документ", "Загрузка не проверена | Документ",
        "Производитель | Торговый автомат", "Модель | Торговый автомат", "Серийный номер | Торговый автомат",
        "Тип | Торговый автомат", "Подразделение | Торговый автомат", "Торговая точка | Торговый автомат",
        "Местоположение | Торговый автомат", "№ | Предыдущее обслуживание", "Дата | Предыдущее обслуживание",
        "Проведен | Предыдущее обслуживание", "Время, мин. | Обслуживание", "Загружено, шт. | Ингредиенты",
        "Загружено, гр. | Ингредиенты", "Оприходовано, шт. | Ингредиенты", "Оприходовано, гр. | Ингредиенты",
        "Изъято, шт. | Ингредиенты", "Изъято, гр. | Ингредиенты", "Загружено, шт. | Снеки",
        "Оприходовано, шт. | Снеки", "Изъято, шт. | Снеки", "Возвращено, шт. | Снеки", "Кол-во продаж | Итого",
        "Сумма продаж | Итого", "Сумма тестов | Итого", "Себестоимость | Итого", "Контрольная себестоимость | Итого",
        "Инкассировано | Итого", "Маржа | Итого", "Сдано в кассу | Итого", "Штуки | Недостача", "Граммы | Недостача",
        "Монетоприёмник | Недостача"};
    EXPECT_EQ(Captions(sel), expected);
    // The aliases the colouring of rows and the reports read.
    for (const char* alias : {"hasActError", "employee", "manufacturer", "vmModel", "serialNumber", "vmKind",
                              "subdivision", "prev_docVMService_docNo", "prev_docVMService_dt",
                              "prev_docVMService_isActual", "posting_item_quantity", "posting_gram_quantity",
                              "snack_posting_quantity", "margin", "delivered_to_cash", "changegiver_lack", "vm_id",
                              "loadingIsNotChecked", "collected_amount"})
        EXPECT_TRUE(sel.columnExists(QLatin1String(alias))) << alias;
    // The shortage is what should be left in the change giver minus what was found. With old 500,
    // coin 200, cash_out 150 and new 530 it is 20; with new 550 the difference is 0 and the case,
    // having no else, gives null instead of a zero. A null in one of the four fields also gives
    // null.
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("changegiver_lack")),
              QStringLiteral("case when Main.changegiver_old + Main.coin - Main.cash_out - Main.changegiver_new <> 0 "
                             "then Main.changegiver_old + Main.coin - Main.cash_out - Main.changegiver_new end"));
    // A null actError makes the comparison unknown, which falls to the else branch, so the flag is
    // 0 and not null.
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("hasActError")),
              QStringLiteral("case when Main.actError > '' then 1 else 0 end"));
}

TEST_F(DocVMServiceLayout, HandedInCountsOrdersMadeFromTheDocumentByItsJournalKey)
{
    // The argument becomes the prefix of the key: with 37, document 12 looks for base_docJourn_id
    // '37-12'. Only rows with isActual=1 are summed, and a document without such rows gets null,
    // not 0.
    EXPECT_EQ(TDocVMServiceInterfaces::deliveredToCashExpression(37),
              QStringLiteral("(select sum(amount) from tbDocCashIncome where isActual=1 and base_docJourn_id = '37-' "
                             "|| Main.id)"));
}

TEST_F(DocVMServiceLayout, CardFromJoinsTheNextDocumentOfTheMachine)
{
    TSelection sel;
    cardSelection(sel);
    const QString golden = QString::fromUtf8(kGoldenCardFrom);
    // This golden text ends in "})" without a blank, so the separator before the user joins is not
    // part of the comparison; the trim in the next check accepts it whatever its width.
    EXPECT_EQ(sel.from.left(golden.size()), golden);
    EXPECT_TRUE(sel.from.mid(golden.size()).trimmed().startsWith(QLatin1String("inner join tbUser FirmFilterUser")));
    EXPECT_TRUE(sel.from.contains(QLatin1String("inner join tbUser VmFilterUser")));
    EXPECT_EQ(sel.tableName, QStringLiteral("tbDocVMService"));
}

TEST_F(DocVMServiceLayout, CardHeaderColumnsComeInTheirOrder)
{
    TSelection sel;
    cardSelection(sel);
    // All aliases are gathered, captioned or not, because the order of the hidden id columns is
    // tested too.
    QStringList aliases;
    for (int i = 0; i < sel.getColumnCount(); ++i)
        aliases << sel.getColumn(i)->alias;
    // The rows of the header first, each lookup as its name then its id.
    const QStringList head{"id", "isDeleted", "attachment_count", "isActual", "docNo", "docDt", "firm", "firm_id",
                           "note", "actError", "operator_note", "employee", "employee_id", "vmServiceKind",
                           "vmServiceKind_id", "maintenance_time", "loadingIsNotChecked", "vm", "vm_id", "point",
                           "location", "vmProtocol_id", "vmKind_id", "vmModel"};
    EXPECT_EQ(aliases.mid(0, head.size()), head);
    // The money triples in the table's order, the change giver's pair
    // between loaded_change and recycler_in.
    const int first = int(aliases.indexOf(QStringLiteral("card_in_old")));
    // indexOf gives -1 for a missing alias; stopping here avoids comparing a slice taken from a
    // meaningless position.
    ASSERT_GE(first, 0);
    // Each name expands to three aliases, old, new, then plain: "card_in" gives card_in_old,
    // card_in_new, card_in. The order of the names is the expected order of the columns.
    QStringList money;
    for (const char* c : {"card_in", "card_out", "card2_in", "card2_out", "overpay", "cash_in", "safe", "coin",
                          "banknote", "cash_out", "extracted_coins", "loaded_change"})
        money << QLatin1String(c) + QStringLiteral("_old") << QLatin1String(c) + QStringLiteral("_new")
              << QLatin1String(c);
    // Only two aliases are added here, as no plain changegiver column is expected between this
    // pair and recycler_in_old.
    money << QStringLiteral("changegiver_old") << QStringLiteral("changegiver_new");
    for (const char* c : {"recycler_in", "recycler_out", "loaded_bills", "extracted_bills", "server_credit",
                          "unrecognized_bills", "unrecognized_coins", "recognized_bills", "recognized_coins"})
        money << QLatin1String(c) + QStringLiteral("_old") << QLatin1String(c) + QStringLiteral("_new")
              << QLatin1String(c);
    // Both ends count, so this adds eight pairs, from coin_0 and coin_price_0 to coin_7 and
    // coin_price_7.
    for (int n = 0; n <= 7; ++n)
        money << QStringLiteral("coin_%1").arg(n) << QStringLiteral("coin_price_%1").arg(n);
    // The slice has 12*3 + 2 + 9*3 + 8*2 = 81 aliases and must be unbroken: a new column placed
    // anywhere inside it shifts the rest and fails the test, while one placed after it does not.
    EXPECT_EQ(aliases.mid(first, money.size()), money);
    // The texts the card works out itself are calculated, not selected.
    QStringList calc;
    for (const TCalcField& f : sel.calcFields())
        calc << f.name;
    EXPECT_EQ(calc, (QStringList{"prev_docVMService_descr", "next_docVMService_descr", "audit_descr",
                                 "docOperatorForm"}));
    // The cast gives the column a binary type while its value is null in each row, so opening the
    // card reads no file content through it.
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("audit_file")),
              QStringLiteral("cast(null as {F blob sub_type 0}{M image}{O BLOB})"));
    // The id comes from the NextService join of the card's FROM, so it is null when the machine
    // has no later document.
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("next_docVMService_id")), QStringLiteral("NextService.id"));
    // A new card starts posted, now, unchecked, without recycler.
    EXPECT_EQ(sel.findColumn(QStringLiteral("isActual"))->defaultValue, QStringLiteral("1"));
    // The default is the word "now" itself, not a moment fixed when the selection is built.
    EXPECT_EQ(sel.findColumn(QStringLiteral("docDt"))->defaultValue, QStringLiteral("now"));
    EXPECT_EQ(sel.findColumn(QStringLiteral("loadingIsNotChecked"))->defaultValue, QStringLiteral("1"));
    EXPECT_EQ(sel.findColumn(QStringLiteral("hasRecycler"))->defaultValue, QStringLiteral("0"));
    EXPECT_EQ(sel.findColumn(QStringLiteral("CA1002_not_in_CA307"))->defaultValue, QStringLiteral("0"));
    // Only the document's own fields go back to the server.
    for (const char* alias : {"point", "location", "vmKind_id", "prev_docVMService_dt", "next_docVMService_id",
                              "audit_file", "prev_test_total_amount", "actError", "beg_amount_safe"})
        EXPECT_TRUE(sel.findColumn(QLatin1String(alias))->postedField.isEmpty()) << alias;
    // The previous document is saved by its id, while its date, in the list above, is only shown
    // and has no posted field.
    for (const char* alias : {"vm_id", "prev_docVMService_id", "posting_priceType_id", "reg_safe", "token_price"})
        EXPECT_FALSE(sel.findColumn(QLatin1String(alias))->postedField.isEmpty()) << alias;
}

TEST_F(DocVMServiceLayout, OpeningBalancesReadTheChangeGiverDateAndKindFive)
{
    TSelection sel;
    cardSelection(sel);
    // Both expressions share this condition but differ elsewhere, so the test looks for the
    // fragment instead of comparing whole texts. The date arrives as the parameter CHANGEGIVER_DT,
    // whose name must stay the same in both.
    for (const char* alias : {"beg_amount_stacker", "beg_amount_changegiver"}) {
        const QString e = sel.getColumnExpression(QLatin1String(alias));
        EXPECT_TRUE(e.contains(QLatin1String("Main.vmServiceKind_id = 5 and Main.docDt < ?CHANGEGIVER_DT"))) << alias;
    }
    // Each operand is made 0 when null, as a single null would otherwise empty the whole sum:
    // reg_safe null and safe 120.5 give 120.5.
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("beg_amount_safe")),
              QStringLiteral("round( COALESCE(Main.reg_safe, 0) + COALESCE(Main.safe, 0), 5)"));
    // Money taken out is subtracted: 100 registered, 50 in and 30 out give 120.
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("beg_amount_recycler")),
              QStringLiteral("round( COALESCE(Main.reg_recycler, 0) + COALESCE(Main.recycler_in, 0) - "
                             "COALESCE(Main.recycler_out, 0), 5)"));
    // No blank stands between the closing bracket and else, and the fragment matches it exactly;
    // tidying the spacing of the expression means changing it here as well. The else branch takes
    // the registered stacker amount alone.
    EXPECT_TRUE(sel.getColumnExpression(QStringLiteral("beg_amount_stacker"))
                    .contains(QLatin1String("COALESCE(Main.cash_out, 0)else COALESCE(Main.reg_stacker, 0)")));
}

TEST_F(DocVMServiceLayout, SalesPageHoldsEveryCellColumnInOrder)
{
    TSelection sel;
    cardSelection(sel);
    TSelection* sales = detail(sel, "tbDocVMServiceSale");
    // Stops the test when the page is missing, since the pointer is dereferenced from here on.
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->from, QStringLiteral("tbDocVMServiceSale Main "));
    // Sorting by isSnack first keeps the rows of each kind together, with those marked 0 ahead of
    // those marked 1; cell orders them within the kind.
    EXPECT_EQ(sales->orderBy, QStringLiteral("Main.isSnack, Main.cell"));
    EXPECT_EQ(sales->linkField, QStringLiteral("docVmService_id"));
    // The selection keeps caption and band apart, whatever blanks stood
    // around the bar.
    QStringList expected{"№ | Ячейка", "Номер | Ячейка", "Снековая | Ячейка", "Продукт | Ячейка"};
    // The band is the outer loop, so the four columns of one band stand side by side: seven bands
    // of four give 28 entries.
    for (const char* band : {"Стандартные продажи", "Продажи по ценам 1", "Продажи по ценам 2", "Продажи по картам",
                             "Продажи по картам 2", "Бесплатные продажи", "Тестовые продажи"})
        for (const char* caption : {"Старый счетчик", "Новый счетчик", "Количество", "Цена"})
            expected << QString::fromUtf8(caption) + QStringLiteral(" | ") + QString::fromUtf8(band);
    expected << "Количество | Итого" << "Сумма | Итого" << "Себестоимость | Итого"
             << "Контрольная себестоимость | Итого" << "По данным учета | Начальный остаток"
             << "Фактический | Начальный остаток" << "Ёмкость | Начальный остаток" << "Количество | Оприходовано"
             << "Цена | Оприходовано" << "Сумма | Оприходовано" << "Количество | Изъято" << "Количество | Возвращено"
             << "Количество | Конечный остаток";
    // The seventeen containers match the seventeen sums in the consumables FROM text; a change in
    // their number touches both places and the loop over the consumables columns.
    for (int n = 1; n <= 17; ++n)
        expected << QStringLiteral("Контейнер %1 | Рецептура напитков").arg(n);
    // This column stands last although its band is the one that opens the list, so the band name
    // occurs in two separate places.
    expected << "Новый продукт | Ячейка";
    EXPECT_EQ(Captions(*sales), expected);
    // The new product's closing stock adds up three quantities with nulls taken as 0: begin 4,
    // posting 6 and a null in quantity give 10.
    EXPECT_EQ(sales->getColumnExpression(QStringLiteral("snack_new_end_quantity")),
              QStringLiteral("COALESCE(snack_new_begin_quantity, 0)  + COALESCE(snack_new_posting_quantity, 0)  + "
                             "COALESCE(snack_in_quantity,0)"));
    // Only the tail is fixed; the nested case that supplies the starting quantity is left open.
    // From it, 10 at the start with 5 posted, 2 out and 1 complaint ends at 10 + 5 - 2 - 1 = 12.
    EXPECT_TRUE(sales->getColumnExpression(QStringLiteral("snack_old_end_quantity"))
                    .endsWith(QLatin1String("end end  + COALESCE(snack_old_posting_quantity,0) - "
                                            "COALESCE(snack_out_quantity,0) - COALESCE(snack_complaint_quantity,0)")));
    // Server-written and worked-out columns stay on the server's side.
    for (const char* alias : {"id", "primecost_amount", "control_primecost_amount", "snack_old_begin_quantity",
                              "snack_new_end_quantity", "snack_empty_cells", "snack_new_posting_amount"})
        EXPECT_TRUE(sales->findColumn(QLatin1String(alias))->postedField.isEmpty()) << alias;
    EXPECT_EQ(sales->findColumn(QStringLiteral("disconnected"))->defaultValue, QStringLiteral("0"));
    // No tst counter of the test sales, no new test price.
    EXPECT_FALSE(sales->columnExists(QStringLiteral("test_tst")));
    EXPECT_FALSE(sales->columnExists(QStringLiteral("new_test_price")));
}

TEST_F(DocVMServiceLayout, ConsumablesPageSumsTheContainersOfTheDrinkSales)
{
    TSelection sel;
    cardSelection(sel);
    TSelection* fillers = detail(sel, "tbDocVMServiceFiller");
    ASSERT_TRUE(fillers);
    // Compared whole, unlike the list and the card, so a join added after the golden text fails
    // here.
    EXPECT_EQ(fillers->from, QString::fromUtf8(kGoldenConsumablesFrom));
    EXPECT_EQ(fillers->orderBy, QStringLiteral("Main.container_no"));
    // The columns only pass on the sums of the Sale join, so fillers of the same document all
    // carry the same seventeen values, whatever their own container_no.
    for (int n = 1; n <= 17; ++n)
        EXPECT_EQ(fillers->getColumnExpression(QStringLiteral("container_%1").arg(n)),
                  QStringLiteral("Sale.container_%1").arg(n));
    // The unit lookups offer the material's own units only.
    const TModalPair* in = fillers->findModalPair(QStringLiteral("in_okei"));
    ASSERT_TRUE(in);
    // A unit qualifies as the base unit of the new material or through a row of tbNomenclatureUnit
    // that is not deleted. The material is taken from @new_nomenclature_id, so the choice depends
    // on that field of the row.
    EXPECT_EQ(in->where, QStringLiteral("Main.id = (select base_okei_id from tbNomenclature where id = "
                                        "@new_nomenclature_id) or exists(select * from tbNomenclatureUnit where "
                                        "isDeleted = 0 and nomenclature_id = @new_nomenclature_id and "
                                        "okei_id=Main.id)"));
    const TModalPair* old = fillers->findModalPair(QStringLiteral("old_posting_okei"));
    ASSERT_TRUE(old);
    // The old posting unit must follow the old material. The fragment cannot match the condition
    // of the new one, where "new_" stands right after the @.
    EXPECT_TRUE(old->where.contains(QLatin1String("nomenclature_id = @nomenclature_id and")));
    // Rounding applies to reading only: the expression is Round(…,6), yet the posted field below
    // is the plain column name. Deriving one from the other would break saving.
    EXPECT_EQ(fillers->getColumnExpression(QStringLiteral("new_begin_quantity")),
              QStringLiteral("Round(new_begin_quantity,6)"));
    EXPECT_EQ(fillers->findColumn(QStringLiteral("new_begin_quantity"))->postedField,
              QStringLiteral("new_begin_quantity"));
    QStringList calc;
    for (const TCalcField& f : fillers->calcFields())
        calc << f.name;
    // The old quantities are calculated fields, while new_begin_quantity above is a real column
    // with an expression and a posted field.
    EXPECT_EQ(calc, (QStringList{"old_begin_quantity", "old_end_quantity"}));
}

TEST_F(DocVMServiceLayout, ReferenceListsOfKindsAndProtocols)
{
    // Both handlers are called through the class, not through an object, and each gets its own
    // selection so that the columns of the two lists cannot mix.
    TSelection kinds;
    TFmCreateArgs a{&kinds, nullptr};
    TVmServiceListInterfaces::fiVmServiceKindFormCreate(a);
    EXPECT_EQ(kinds.from, QStringLiteral("tbVmServiceKind Main"));
    EXPECT_EQ(kinds.tableName, QStringLiteral("tbVmServiceKind"));
    // Inventory, not Captions, is used so that the captionless id is checked too; an extra hidden
    // column would fail the test.
    EXPECT_EQ(Inventory(kinds), (QStringList{"id", "name=Наименование"}));
    TSelection protocols;
    TFmCreateArgs b{&protocols, nullptr};
    TVmServiceListInterfaces::fiVmProtocolFormCreate(b);
    EXPECT_EQ(protocols.from, QStringLiteral("tbVmProtocol Main"));
    // A list the server fills: nothing is saved from it.
    EXPECT_TRUE(protocols.tableName.isEmpty());
    EXPECT_EQ(Inventory(protocols), (QStringList{"id", "name=Наименование"}));
}

} // namespace
} // namespace zx::test

// The money of a service card on zx-server as the operator types it: vend
// counters give quantities and amounts, the kind of visit empties and
// restores them, the money page "ДС" mirrors the header's storages and money
// counters, an ending rest typed for a storage posts the difference, and the
// opening rests the card shows before saving are those the server gives
// after. The suite's machines stand at the station (point 73); their visits
// are dated some 200 days ahead, clear of the demo's.
//   9751: recycler, protocol 3; a posted visit at W-10.
//   9752: protocol 1 (cards and overpay only).
//   9753: no recycler, protocol 3; a posted visit at W-10 whose cell 1 sold
//         up to 100 at 50; the storages hold safe 300, change giver 200,
//         stacker 500 (and the recycler of 9751 100).
// Cash income orders: two made from the posted visit of 9751 (one posted),
// one from that of 9753.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/RecordNotify.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/ColumnEditor.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/fmDocServiceCashRest.h"
#include "service/frDocServiceCash.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>

#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>

ZX_SUITE_LABELS(ServiceMoneyEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QDate MoneyE2EWednesday()
{
    QDate d = QDate::currentDate().addDays(203);
    while (d.dayOfWeek() != 3)
        d = d.addDays(1);
    return d;
}

QString MoneyE2EDay(int shift)
{
    return QStringLiteral("'") + MoneyE2EWednesday().addDays(shift).toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(" 12:00'");
}

QDateTime MoneyE2EAt(int shift)
{
    return QDateTime(MoneyE2EWednesday().addDays(shift), QTime(12, 0));
}

QStringList MoneyE2EFixture()
{
    const QString docTable = QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMSERVICE')");
    QStringList s;
    const auto machine = [&](int vm, int protocol, int recycler) {
        s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, hasRecycler, "
                            "maintenance_time) values (%1, 'ТА-%1 денежный', 73, 1, %2, %3, 20)")
                 .arg(vm)
                 .arg(protocol)
                 .arg(recycler);
        s << QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location) values "
                            "(1, 'УС-%1', %2, %1, 73, 'Касса %1')")
                 .arg(vm)
                 .arg(MoneyE2EDay(-300));
    };
    machine(9751, 3, 1);
    machine(9752, 1, 0);
    machine(9753, 3, 0);
    for (int vm : {9751, 9753}) {
        const int doc = vm * 10 + 1;
        s << QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                            "new_currency_id, token_price, decimalPointPosition, cash_in_new, coin_new, banknote_new, "
                            "changegiver_new, hasRecycler) values (%1, %2, 1, 'ОБ-%1', %3, 1, 2, 1, 20, 2, 100000, "
                            "20000, 50000, 150, %4)")
                 .arg(doc)
                 .arg(vm)
                 .arg(MoneyE2EDay(-10))
                 .arg(vm == 9751 ? 1 : 0);
        s << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                            "normal_new, normal_tst, new_normal_price, new_card_price) values (%1, 1, 0, 14, 100, 0, "
                            "50, 60)")
                 .arg(doc);
        const auto cash = [&](int storage, int amount) {
            s << QStringLiteral("insert into tbRegVMCash (table_id, docId, docDt, firm_id, vm_id, vmCashStorage_id, "
                                "amount_in) values (%1, %2, %3, 1, %4, %5, %6)")
                     .arg(docTable)
                     .arg(doc)
                     .arg(MoneyE2EDay(-10))
                     .arg(vm)
                     .arg(storage)
                     .arg(amount);
        };
        cash(1, 300);
        cash(2, 200);
        cash(3, 500);
        if (vm == 9751)
            cash(4, 100);
    }
    const auto order = [&](const char* no, int doc, int posted, int amount) {
        s << QStringLiteral("insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, "
                            "cashIncomeKind_id, cashFlowType_id, employee_id, amount, currency_id, currencyRate) "
                            "select %1, '%2', %3, 1, t.id || '-%4', 2, 2, 1, 2, %5, 1, 1 from tbTable t "
                            "where upper(t.name) = 'TBDOCVMSERVICE'")
                 .arg(posted)
                 .arg(QString::fromUtf8(no))
                 .arg(MoneyE2EDay(-9))
                 .arg(doc)
                 .arg(amount);
    };
    order("ПКО-97511", 97511, 1, 700);
    order("ПКО-97512", 97511, 0, 50);
    order("ПКО-97531", 97531, 1, 900);
    return s;
}

// Works on the ending rest dialog once it is shown modally.
void WhenRestDialogUp(std::function<void(TfmDocServiceCashRest&)> work)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        auto* d = qobject_cast<TfmDocServiceCashRest*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        work(*d);
    });
    timer->start(5);
}

} // namespace

class ServiceMoneyEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServerWith({}, MoneyE2EFixture()); }

protected:
    TfmCard* newVisit(int vm, const QDateTime& at, int kind)
    {
        TfmCard* card = openCard("fiDocVMServiceCard", QString());
        if (!card)
            return nullptr;
        setField(card->table, "vmServiceKind_id", TJValue(kind));
        setField(card->table, "docDt", TJValue::fromDateTime(at));
        setField(card->table, "vm_id", TJValue(vm));
        return card;
    }
    static QString text(TfmCard& card, const char* name) { return CellText(card.table, name); }
    static double number(TfmCard& card, const char* name)
    {
        const TField* f = card.table.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0.0;
    }
    static TJTable* sales(TfmCard& card) { return card.getTableByPage(TDocVMServiceInterfaces::pageSales()); }
    static TfrDocServiceCash* money(TfmCard& card)
    {
        return qobject_cast<TfrDocServiceCash*>(card.findFrameByPage(TDocVMServiceInterfaces::pageCash()));
    }
    static void setLine(TfmCard& card, const char* name, const TJValue& v)
    {
        TJTable* t = sales(card);
        ASSERT_TRUE(t && t->locate(QStringLiteral("cell;isSnack"), std::vector<TJValue>{TJValue(1), TJValue(0)}));
        setField(*t, name, v);
        t->post();
    }
    static QString line(TfmCard& card, const char* name)
    {
        TJTable* t = sales(card);
        if (!t || !t->locate(QStringLiteral("cell;isSnack"), std::vector<TJValue>{TJValue(1), TJValue(0)}))
            return QStringLiteral("<no line>");
        const TField* f = t->findField(QLatin1String(name));
        return !f ? QStringLiteral("<no field>") : f->isNull() ? QStringLiteral("null") : QString::number(f->asFloat());
    }
    static double storage(TfrDocServiceCash& frame, const char* id, const char* field)
    {
        EXPECT_TRUE(frame.tbStorages.locate(QStringLiteral("id"), TJValue(QLatin1String(id))));
        const TField* f = frame.tbStorages.findField(QLatin1String(field));
        return f && !f->isNull() ? f->asFloat() : 0.0;
    }
    void discard(TfmCard* card)
    {
        prompt.answer(idNo);
        card->close();
    }
};

TEST_F(ServiceMoneyEndToEnd, CountersGiveQuantitiesAndAmountsAndTheKindOfVisitEmptiesAndRestoresThem)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(0), 2);
    ASSERT_TRUE(card);
    ASSERT_EQ(line(*card, "normal_old"), QStringLiteral("100"));
    setLine(*card, "normal_new", TJValue(130));
    EXPECT_EQ(line(*card, "normal_quantity"), QStringLiteral("30"));
    EXPECT_EQ(line(*card, "total_quantity"), QStringLiteral("30"));
    EXPECT_EQ(line(*card, "sale_total_amount"), QStringLiteral("1500"));
    setLine(*card, "card_new", TJValue(static_cast<qint64>(line(*card, "card_old").toLongLong() + 2)));
    EXPECT_EQ(line(*card, "sale_total_amount"), QStringLiteral("1620"));

    setField(card->table, "token_price", TJValue(35.0));
    EXPECT_EQ(line(*card, "new_free_price"), QStringLiteral("35"));

    setField(card->table, "vmServiceKind_id", TJValue(5));
    EXPECT_EQ(line(*card, "normal_quantity"), QStringLiteral("null"));
    EXPECT_EQ(line(*card, "card_quantity"), QStringLiteral("null"));
    EXPECT_EQ(line(*card, "sale_total_amount"), QStringLiteral("0"));
    setField(card->table, "vmServiceKind_id", TJValue(2));
    EXPECT_EQ(line(*card, "normal_quantity"), QStringLiteral("30"));
    EXPECT_EQ(line(*card, "sale_total_amount"), QStringLiteral("1620"));

    // The machine's free sales not counted: every line again.
    setLine(*card, "free_new", TJValue(static_cast<qint64>(line(*card, "free_old").toLongLong() + 4)));
    EXPECT_EQ(line(*card, "free_quantity"), QStringLiteral("4"));
    setField(card->table, "ignore_free_sales", TJValue(1));
    EXPECT_EQ(line(*card, "free_quantity"), QStringLiteral("null"));
    EXPECT_EQ(line(*card, "total_quantity"), QStringLiteral("32"));
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, ACollectionTakesTheOpeningRestsAndALoadingClearsThem)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(1), 3);
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->loaded());
    setField(card->table, "collected_safe", TJValue());
    setField(card->table, "collected_stacker", TJValue());
    frame->refreshMoney();
    EXPECT_EQ(number(*card, "collected_safe"), 300.0);
    EXPECT_EQ(number(*card, "collected_stacker"), 500.0);
    EXPECT_EQ(number(*card, "collected_amount"), 800.0);
    EXPECT_FALSE(frame->tbStorages.fieldByName(QStringLiteral("collected"))->readOnly());
    EXPECT_EQ(storage(*frame, "stacker", "end_amount"), 0.0);

    setField(card->table, "vmServiceKind_id", TJValue(4));
    EXPECT_EQ(number(*card, "collected_stacker"), 500.0) << "4 collects too";
    setField(card->table, "vmServiceKind_id", TJValue(2));
    EXPECT_EQ(text(*card, "collected_safe"), QStringLiteral("null"));
    EXPECT_EQ(text(*card, "collected_stacker"), QStringLiteral("null"));
    frame->refreshMoney();
    EXPECT_EQ(text(*card, "collected_stacker"), QStringLiteral("null")) << "a loading takes nothing by default";
    EXPECT_TRUE(frame->tbStorages.fieldByName(QStringLiteral("collected"))->readOnly());
    EXPECT_EQ(storage(*frame, "stacker", "end_amount"), 500.0);
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, AReadingTypedOnTheMoneyPageComesBackWithItsAmountOnTheSameRow)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(2), 2);
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame);
    // The previous visit's description starts with its number, also where
    // the edit is narrower than the text.
    QLineEdit* previous = frame->edits.value(QStringLiteral("prev_docVMService_descr"));
    ASSERT_TRUE(previous);
    EXPECT_TRUE(previous->text().startsWith(QStringLiteral("№ОБ-97531"))) << previous->text().toStdString();
    EXPECT_EQ(previous->cursorPosition(), 0);
    // The decimal point typed in the page's header edit.
    QLineEdit* point = frame->edits.value(QStringLiteral("decimalPointPosition"));
    ASSERT_TRUE(point);
    point->setText(QStringLiteral("2"));
    point->setModified(true);
    emit point->editingFinished();
    EXPECT_EQ(text(*card, "decimalPointPosition"), QStringLiteral("2"));
    TJTable& counters = frame->tbCounters;
    ASSERT_TRUE(counters.locate(QStringLiteral("id"), TJValue(QStringLiteral("cash_in"))));
    const double old = counters.fieldByName(QStringLiteral("old"))->asFloat();
    EXPECT_EQ(old, 100000.0);
    counters.edit();
    counters.fieldByName(QStringLiteral("new"))->setAsFloat(old + 5000);
    counters.post();
    EXPECT_EQ(number(*card, "cash_in_new"), old + 5000);
    EXPECT_EQ(number(*card, "cash_in"), 50.0) << "two decimal places";
    EXPECT_TRUE(frame->tmRefresh->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->tmRefresh->isActive(); }, 2000));
    EXPECT_EQ(counters.fieldByName(QStringLiteral("id"))->asString(), QStringLiteral("cash_in"));
    EXPECT_EQ(counters.fieldByName(QStringLiteral("value"))->asFloat(), 50.0);
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, AnEndingRestPostsTheDifferenceAndTheSavedOpeningsAgree)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* what;
        int vm, kind, shift;
    } const cases[] = {
        {"no recycler, loading", 9753, 2, 3},
        {"recycler, collection of the change giver", 9751, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmCard* card = newVisit(c.vm, MoneyE2EAt(c.shift), c.kind);
        ASSERT_TRUE(card);
        TfrDocServiceCash* frame = money(*card);
        ASSERT_TRUE(frame);
        setField(card->table, "changegiver_new", TJValue(170.0));
        frame->refreshMoney();
        const double begin = storage(*frame, "stacker", "begin_amount");
        const double end = storage(*frame, "stacker", "end_amount");
        {
            TfmDocServiceCashRest dialog(frame, frame->tbStorages, QString());
            dialog.edRest->setText(QLocale().toString(end + 1000.5, 'f', 1));
            ASSERT_TRUE(dialog.apply());
            EXPECT_FALSE(dialog.changed());
        }
        EXPECT_EQ(number(*card, "posting_stacker"), 1000.5);
        EXPECT_EQ(storage(*frame, "stacker", "end_amount"), end + 1000.5);
        const double beforeSave[] = {number(*card, "beg_amount_stacker"), number(*card, "beg_amount_changegiver"),
                                     number(*card, "beg_amount_safe"), number(*card, "beg_amount_recycler")};
        EXPECT_EQ(beforeSave[0], begin);
        ASSERT_TRUE(card->apply(true)) << (prompt.questions().isEmpty() ? std::string()
                                                                         : prompt.lastQuestion().text.toStdString());
        ASSERT_GT(text(*card, "id").toInt(), 0);
        const double afterSave[] = {number(*card, "beg_amount_stacker"), number(*card, "beg_amount_changegiver"),
                                    number(*card, "beg_amount_safe"), number(*card, "beg_amount_recycler")};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(afterSave[i], beforeSave[i], 1e-9) << i;
        EXPECT_EQ(number(*card, "posting_stacker"), 1000.5);
        EXPECT_EQ(storage(*frame, "stacker", "begin_amount"), afterSave[0]);
        card->close();
    }
}

TEST_F(ServiceMoneyEndToEnd, AProtocol1MachineShowsFiveCountersInThreeGroups)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9752, MoneyE2EAt(5), 2);
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame);
    frame->refreshMoney();
    EXPECT_EQ(frame->tbCounters.recordCount(), 5);
    QSet<QString> groups;
    for (frame->tbCounters.first(); !frame->tbCounters.eof(); frame->tbCounters.next())
        groups.insert(frame->tbCounters.fieldByName(QStringLiteral("group"))->asString());
    EXPECT_EQ(groups.size(), 3);
    EXPECT_FALSE(frame->cbCA1002->isVisibleTo(frame));
    EXPECT_TRUE(frame->edits.value(QStringLiteral("loaded_change"))->isVisibleTo(frame));
    discard(card);
}

// The counters stand in their groups, open, with the group's name alone,
// however often the page is filled again.
TEST_F(ServiceMoneyEndToEnd, CounterGroupsStayOpenAndShowNoRecordCountAcrossRefills)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(2), 2);
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame);
    for (int fill = 0; fill < 3; ++fill) {
        SCOPED_TRACE(fill);
        if (fill > 0)
            frame->refreshMoney();
        QAbstractItemModel* view = frame->grCounters->viewModel();
        auto* tree = qobject_cast<QTreeView*>(frame->grCounters->pane(TGridPaneSide::Center));
        ASSERT_TRUE(view && tree);
        ASSERT_GT(view->rowCount(), 1);
        for (int r = 0; r < view->rowCount(); ++r) {
            const QModelIndex group = view->index(r, 0);
            ASSERT_TRUE(view->hasChildren(group));
            const QString caption = group.data().toString();
            EXPECT_FALSE(caption.contains(QStringLiteral("Записей"))) << caption.toStdString();
            EXPECT_FALSE(caption.isEmpty());
            EXPECT_TRUE(tree->isExpanded(group)) << caption.toStdString();
        }
    }
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, AnUnchangedRecalculationFiresNoFurtherRule)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(6), 2);
    ASSERT_TRUE(card);
    TFmInterface* fiCard = card->fmInterface();
    ASSERT_TRUE(fiCard);
    QStringList fired;
    const auto before = fiCard->OnFieldChange;
    fiCard->OnFieldChange = [&, before](TFmFieldChangeArgs& a) {
        if (a.field && a.table == &card->table)
            fired << a.field->fieldName();
        if (before)
            before(a);
    };
    // A reading that moves: its amount follows and the rules chain on.
    setField(card->table, "cash_in_new", TJValue(number(*card, "cash_in_old") + 3000));
    EXPECT_TRUE(fired.contains(QStringLiteral("cash_in"))) << fired.join(QLatin1Char(' ')).toStdString();
    const double cashIn = number(*card, "cash_in");
    EXPECT_GT(cashIn, 0.0);
    // The same readings worked out again: every amount stands, nothing is
    // written, no rule runs after the one that recalculated.
    for (const char* name : {"cash_in_new", "cash_in_old", "decimalPointPosition"}) {
        SCOPED_TRACE(name);
        fired.clear();
        card->table.fieldByName(QLatin1String(name))->reassign();
        EXPECT_EQ(fired, QStringList{QLatin1String(name)});
        EXPECT_EQ(number(*card, "cash_in"), cashIn);
    }
    fiCard->OnFieldChange = before;
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, TheEndingRestOpensFromTheButtonInItsCell)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(7), 2);
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame);
    frame->pcMoney->setCurrentIndex(0);
    if (QWidget* sheet = card->getTabSheetByPage(TDocVMServiceInterfaces::pageCash()))
        card->PageControl->setCurrentWidget(sheet);
    frame->refreshMoney();
    const double end = storage(*frame, "stacker", "end_amount");
    GridView* grid = frame->grStorages;
    const int column = grid->columnOf(QStringLiteral("end_amount"));
    ASSERT_GE(column, 0);
    QAbstractItemView* pane = grid->paneOfColumn(column);
    ASSERT_TRUE(pane);
    QModelIndex cell;
    for (int r = 0; r < pane->model()->rowCount() && !cell.isValid(); ++r) {
        const QModelIndex i = pane->model()->index(r, column);
        const int row = grid->dataSetRow(i);
        if (row >= 0 && frame->tbStorages.fieldByName(QStringLiteral("id"))
                                ->valueAt(frame->tbStorages.recordAt(row))
                                .toString()
                            == QLatin1String("stacker"))
            cell = i;
    }
    ASSERT_TRUE(cell.isValid());
    // Another row is current: the button's own row is the one asked for.
    pane->setCurrentIndex(pane->model()->index(0, column));
    const QRect rect = pane->visualRect(cell);
    ASSERT_FALSE(rect.isEmpty());
    QString caption;
    WhenRestDialogUp([&](TfmDocServiceCashRest& d) {
        caption = d.windowTitle();
        d.edRest->setText(QLocale().toString(end + 250.0, 'f', 1));
        d.btOk->click();
    });
    // A click beside the button opens nothing; one on it asks for the rest.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 3, 0));
    EXPECT_TRUE(caption.isEmpty());
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 3, rect.center().y()));
    EXPECT_EQ(caption, QStringLiteral("Стекер"));
    EXPECT_EQ(number(*card, "posting_stacker"), 250.0);
    EXPECT_EQ(storage(*frame, "stacker", "end_amount"), end + 250.0);
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, ReadOnlyColumnsHaveGreyCaptionsAndCollectedFollowsTheKind)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = newVisit(9753, MoneyE2EAt(8), 2);
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame);
    const auto grey = [](GridView* g, const char* field) {
        return TfrDocServiceCash::headerGreyed(g, QLatin1String(field));
    };
    for (const char* f : {"begin_amount", "collected", "end_amount"})
        EXPECT_TRUE(grey(frame->grStorages, f)) << f;
    EXPECT_FALSE(grey(frame->grStorages, "posting"));
    for (const char* f : {"old", "value"})
        EXPECT_TRUE(grey(frame->grCounters, f)) << f;
    EXPECT_FALSE(grey(frame->grCounters, "new"));
    setField(card->table, "vmServiceKind_id", TJValue(3));
    frame->refreshMoney();
    EXPECT_FALSE(grey(frame->grStorages, "collected")) << "a collection types what it took";
    discard(card);
}

TEST_F(ServiceMoneyEndToEnd, TheOrdersPageListsTheDocumentsOrdersAndTheCardsCommandsServeIt)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97511"));
    ASSERT_TRUE(card);
    TfrDocServiceCash* frame = money(*card);
    ASSERT_TRUE(frame && frame->frCashIncome);
    TfrTable& page = *frame->frCashIncome;
    TJTable& orders = page.table;
    ASSERT_TRUE(orders.active());
    // This document's orders only.
    QStringList numbers;
    for (orders.first(); !orders.eof(); orders.next())
        numbers << orders.fieldByName(QStringLiteral("docNo"))->asString();
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("ПКО-97511"), QStringLiteral("ПКО-97512")}));
    ASSERT_TRUE(orders.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("ПКО-97511"))));
    EXPECT_EQ(orders.fieldByName(QStringLiteral("payerType"))->asString().trimmed(), QStringLiteral("Сотрудник"));
    EXPECT_EQ(orders.fieldByName(QStringLiteral("cash"))->isNull(), false);
    // A grid of the kit: a filter bar, the posted flag as a check box, no
    // copying, deleting or typing in the grid.
    EXPECT_TRUE(page.filterPanel);
    const GridLayoutModel& layout = page.layout();
    int posted = -1;
    for (int i = 0; i < layout.columnCount(); ++i)
        if (layout.column(i).fieldName == QLatin1String("isActual"))
            posted = i;
    ASSERT_GE(posted, 0);
    EXPECT_EQ(layout.column(posted).editor.kind, TEditorKind::Check);
    EXPECT_FALSE(page.canCopyRec);
    EXPECT_FALSE(page.canDelete);
    EXPECT_FALSE(page.gridEditing());
    EXPECT_EQ(page.fmInterface.data(), card->fmInterface());

    // A saved order comes back changed into the list.
    const int id = frame->currentCashIncomeId();
    ASSERT_GT(id, 0);
    RunSQL(*TfmCard::connection(), QStringLiteral("update tbDocCashIncome set amount = 725 where id = %1").arg(id));
    NotifyRecordChanged({card}, {QStringLiteral("tbDocCashIncome"), QString::number(id), -1, true,
                                 QStringLiteral("fiDocCashIncomeCard")});
    ASSERT_TRUE(orders.locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(orders.fieldByName(QStringLiteral("amount"))->asFloat(), 725.0);

    // The card's commands on the list: editing opens the current order's
    // card (not built here: the message says so), inserting runs the card's
    // action that makes an order.
    TFmInterface* fiCard = card->fmInterface();
    QString action;
    const auto previousAction = fiCard->OnActionClick;
    fiCard->OnActionClick = [&](TFmActionArgs& a) { action = a.action; };
    QString message;
    try {
        page.editClick();
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_EQ(message, QStringLiteral("Не реализовано в этой версии"));
    page.insertClick();
    EXPECT_EQ(action, QStringLiteral("Создать приходный кассовый ордер..."));
    EXPECT_EQ(orders.recordCount(), 2) << "no row of its own";
    fiCard->OnActionClick = previousAction;
    // Another page's table is not the list's.
    EXPECT_FALSE(frame->isCashIncomeTable(&frame->tbStorages));
    card->close();
}

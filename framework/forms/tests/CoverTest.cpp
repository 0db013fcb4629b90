/*
 * Exercises a cover: how it hands a handler's calls to the form it is bound to, and how it fills
 * the selection behind them. A table of operations pairs each call with the text a serving form
 * records, the kinds that serve it and the error raised elsewhere. Stub forms take their abilities
 * from that same table, so one entry drives both the stub and the expectation. A call goes from
 * the cover to a stub, which logs it or passes it on to its base class. Later tests keep several
 * covers alive at once, build columns without a form, and run whole handlers against real
 * selections.
 */
#include "framework/forms/Cover.h"
#include "framework/report/Report.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "framework/base/CoverTarget.h"
#include "framework/base/FmInterface.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace zx;

namespace {

// Turns the outcome of a call into text, so that one comparison checks success and failure alike:
// a raised Error gives its message, a normal return gives "<no error>". Exceptions of other types
// are not caught here and reach the test framework.
template <class Work>
std::string errorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message().toStdString();
    }
    return "<no error>";
}

// The generic forms and frames a cover can be bound to, plus a widget that is
// no generic form at all.
enum FormKind { List, Card, Register, TablePageKind, TreeListPage, CardFrame, TaskMonitor, Foreign, KindCount };
// Indexed by FormKind, so the order must match the enum. A kind added before KindCount needs its
// name at the same position here, or the loops up to KindCount would read past the array.
const char* const kKindNames[] = {"list",           "card",       "register",     "table page",
                                  "tree-list page", "card frame", "task monitor", "foreign widget"};

// A form of one kind: it serves the operations named and leaves the rest to
// the base class, recording every call it serves with its arguments.
class StubForm : public QWidget, public TCoverTarget {
public:
    // The set of operation names decides which overrides answer. A parent, when given, owns the
    // form, which is how pages are freed together with their card.
    explicit StubForm(std::set<QString> serves, QWidget* parent = nullptr)
        : QWidget(parent), m_serves(std::move(serves))
    {
    }

    // The stub is both the widget and the target, so it hands back itself; the tests compare
    // getControl() with the stub's own address.
    QWidget* coverWidget() override { return this; }

    // One string per served call, in the order received, such as "setCanEdit(0)". Calls that were
    // not served leave no trace, so an empty list proves that nothing got through.
    QStringList calls;
    // Columns and rows go into the same vector, so the index returned for either counts both.
    std::vector<TCoverColumnSpec> specs;
    // Overwritten by each new page; a test that needs an earlier frame must copy the pointer
    // first. The frame itself is a child of this form.
    StubForm* lastPage = nullptr;
    // The selection passed in with the latest page, kept as a bare pointer for identity checks;
    // this form does not free it.
    TSelection* lastPageSel = nullptr;

    void addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex) override
    {
        // The pattern of all the overrides: serve() logs the call and ends it, otherwise the base
        // class gets the same arguments, and the dispatch tests expect an error from that route.
        // The image list is logged only as present or "-", since an address would differ from run
        // to run.
        if (!serve("addAction", {caption, flag(beginGroup), imageList ? "images" : "-", QString::number(imageIndex)}))
            TCoverTarget::addAction(caption, beginGroup, imageList, imageIndex);
    }
    void addDateFilter(const QString& fieldName, const QString& caption) override
    {
        if (!serve("addDateFilter", {fieldName, caption}))
            TCoverTarget::addDateFilter(fieldName, caption);
    }
    void addDateIntervalFilter(const QString& fieldName, const QString& caption) override
    {
        if (!serve("addDateIntervalFilter", {fieldName, caption}))
            TCoverTarget::addDateIntervalFilter(fieldName, caption);
    }
    void addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fi, const QString& nameField,
                        const QString& where) override
    {
        // The interface is logged by its object name, with "-" for null, so the expected text can
        // be written down in advance.
        if (!serve("addModalFilter", {fieldName, caption, fi ? fi->objectName() : "-", nameField, where}))
            TCoverTarget::addModalFilter(fieldName, caption, fi, nameField, where);
    }
    void addDateOverlapFilter(const QString& dateFrom, const QString& dateTo, const QString& caption) override
    {
        if (!serve("addDateOverlapFilter", {dateFrom, dateTo, caption}))
            TCoverTarget::addDateOverlapFilter(dateFrom, dateTo, caption);
    }
    void addCheckFilter(const QString& name, const QString& caption) override
    {
        if (!serve("addCheckFilter", {name, caption}))
            TCoverTarget::addCheckFilter(name, caption);
    }
    void addActionToFilter(const QString& caption) override
    {
        if (!serve("addActionToFilter", {caption}))
            TCoverTarget::addActionToFilter(caption);
    }
    void addPrintReport(std::shared_ptr<TReport> report) override
    {
        // A null report is logged with an empty name instead of being dereferenced.
        if (!serve("addPrintReport", {report ? report->name : QString()}))
            TCoverTarget::addPrintReport(report);
    }
    void registerRecordUpdates() override
    {
        if (!serve("registerRecordUpdates", {}))
            TCoverTarget::registerRecordUpdates();
    }
// Generates the overrides that take a single flag. Stringizing op makes the logged name and the
// method name the same by construction, so both match the key used in the operations table.
#define ZX_STUB_FLAG(op)                                                                                             \
    void op(bool on) override                                                                                        \
    {                                                                                                                \
        if (!serve(#op, {flag(on)}))                                                                                 \
            TCoverTarget::op(on);                                                                                    \
    }
    ZX_STUB_FLAG(setGridEditing)
    ZX_STUB_FLAG(setCanInsert)
    ZX_STUB_FLAG(setCanCopyRec)
    ZX_STUB_FLAG(setCanDelete)
    ZX_STUB_FLAG(setCanDeleteMark)
    ZX_STUB_FLAG(setCanEdit)
    ZX_STUB_FLAG(setCanDuplicate)
    ZX_STUB_FLAG(setCanMerge)
#undef ZX_STUB_FLAG

    int addCoverColumn(const TCoverColumnSpec& spec) override
    {
        // Logged as "AddColumn", the name handlers call, and not as addCoverColumn; the operations
        // table uses the same key, and serve() would refuse the call if the two differed.
        if (!serve("AddColumn", specArgs(spec)))
            return TCoverTarget::addCoverColumn(spec);
        specs.push_back(spec);
        // The position just filled: the first spec gives 0, the second 1. A test later reads this
        // number back as the built column's index.
        return int(specs.size()) - 1;
    }
    int addCoverField(const TCoverColumnSpec& spec) override
    {
        if (!serve("AddField", specArgs(spec)))
            return TCoverTarget::addCoverField(spec);
        specs.push_back(spec);
        return int(specs.size()) - 1;
    }
    TCoverTarget* addCoverTablePage(TSelection* sel, const QString& caption) override
    {
        // Only the caption goes into the log; the selection is checked by identity through
        // lastPageSel. The new frame can do what a table page can, not what the card can.
        if (!serve("addTablePage", {caption}))
            return TCoverTarget::addCoverTablePage(sel, caption);
        return makePage(sel, servedBy(TablePageKind));
    }
    TCoverTarget* addCoverTreeListPage(TSelection* sel, const QString& caption, const QString& parentField) override
    {
        if (!serve("addTreeListPage", {caption, parentField}))
            return TCoverTarget::addCoverTreeListPage(sel, caption, parentField);
        return makePage(sel, servedBy(TreeListPage));
    }

    // Defined further down, after operations(), because it reads that table.
    static std::set<QString> servedBy(FormKind kind);

private:
    static QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
    // Flattens a spec in a fixed order: alias, caption, kind, summary type, format, interface,
    // required, modalSD. A required quantity column with summary 1 gives
    // "quantity,Кол-во,,1,###,###,##0.##,-,1,". The format has commas of its own, so the text is
    // meant to be compared whole, not split.
    static QStringList specArgs(const TCoverColumnSpec& s)
    {
        return {s.alias, s.caption, s.kind, QString::number(s.summaryType), s.format,
                s.fmInterface ? s.fmInterface->objectName() : "-", flag(s.required), s.modalSD};
    }
    // Decides and logs in one step. A false result must leave the log untouched, because the tests
    // take an empty log as proof that a refused operation did nothing.
    bool serve(const QString& op, const QStringList& args)
    {
        if (!m_serves.count(op))
            return false;
        calls << op + u'(' + args.join(u',') + u')';
        return true;
    }
    StubForm* makePage(TSelection* sel, std::set<QString> serves)
    {
        // Parented to this form, so a card on the stack frees its pages when it goes out of scope
        // and the tests need no cleanup of their own.
        lastPage = new StubForm(std::move(serves), this);
        lastPageSel = sel;
        return lastPage;
    }

    std::set<QString> m_serves;
};

// One operation of the facade: how a handler calls it, what the form it
// reaches records, which kinds serve it and what the others raise.
struct Operation {
    // Doubles as the key that serve() looks up, so it must equal the name the stub passes there,
    // letter for letter.
    const char* name;
    std::function<void(TCover&)> call;
    // The exact text expected in the log, arguments included; a change to the call above has to be
    // repeated here.
    QString recorded;
    std::set<FormKind> servedBy;
    // Expected both from a stub that does not serve the operation and from a widget that is no
    // target at all.
    std::string error;
};

// Builds the message shared by most entries: "setCanEdit" gives "Unknown form type
// (TCover.setCanEdit).". The column and row entries spell out their own text, which has a
// different wording and prefix.
std::string unknownForm(const char* op)
{
    return std::string("Unknown form type (TCover.") + op + ").";
}

// The table is built on first use and then shared by the tests and by servedBy(), so what a stub
// can do and what is expected of it come from the same place.
const std::vector<Operation>& operations()
{
    // Static because the calls in the table use it by address long after this function has
    // returned; the same holds for the image list. Being static also lets the lambdas name both
    // without a capture.
    static TFmInterface fiFirm(nullptr, QStringLiteral("fiFirm"));
    static const QList<QIcon> images;
    // Entries run in isolation and in any order, so each call must bring what it needs. The column
    // and row entries therefore add a column to the selection first, which makes a bound selection
    // a precondition for them.
    static const std::vector<Operation> ops = {
        {"addAction", [](TCover& c) { c.addAction("Пересчитать", true, &images, 3); },
         "addAction(Пересчитать,1,images,3)", {List, Card, TablePageKind, TreeListPage, CardFrame},
         unknownForm("addAction")},
        {"addDateFilter", [](TCover& c) { c.addDateFilter("docDate", "Дата"); }, "addDateFilter(docDate,Дата)",
         {List, Register, TablePageKind}, unknownForm("addDateFilter")},
        {"addDateIntervalFilter", [](TCover& c) { c.addDateIntervalFilter("docDt", "Дата"); },
         "addDateIntervalFilter(docDt,Дата)", {List, Register, TablePageKind}, unknownForm("addDateIntervalFilter")},
        {"addModalFilter",
         [](TCover& c) { c.addModalFilter("Main.firm_id", "Организация", &fiFirm, "name", "Main.isDeleted=0"); },
         "addModalFilter(Main.firm_id,Организация,fiFirm,name,Main.isDeleted=0)", {List, Register, TablePageKind},
         unknownForm("addModalFilter")},
        {"addActionToFilter", [](TCover& c) { c.addActionToFilter("Обновить"); }, "addActionToFilter(Обновить)",
         {List, Register, TablePageKind}, unknownForm("addActionToFilter")},
        {"addDateOverlapFilter",
         [](TCover& c) { c.addDateOverlapFilter("coalesce(Main.startDt, Main.docDt)", "Main.endDt", "Период"); },
         "addDateOverlapFilter(coalesce(Main.startDt, Main.docDt),Main.endDt,Период)", {List},
         unknownForm("addDateOverlapFilter")},
        {"addCheckFilter", [](TCover& c) { c.addCheckFilter("onlyMine", "Только мои"); },
         "addCheckFilter(onlyMine,Только мои)", {List}, unknownForm("addCheckFilter")},
        {"addPrintReport", [](TCover& c) {
             auto waybill = std::make_shared<TReport>();
             waybill->name = "Накладная";
             c.addPrintReport(waybill);
         }, "addPrintReport(Накладная)",
         {List, Card}, unknownForm("addPrintReport")},
        {"registerRecordUpdates", [](TCover& c) { c.registerRecordUpdates(); }, "registerRecordUpdates()",
         {TablePageKind}, unknownForm("registerRecordUpdates")},
        {"setGridEditing", [](TCover& c) { c.setGridEditing(true); }, "setGridEditing(1)", {List, TablePageKind},
         unknownForm("setGridEditing")},
        {"setCanInsert", [](TCover& c) { c.setCanInsert(false); }, "setCanInsert(0)",
         {List, Card, TablePageKind, TreeListPage}, unknownForm("setCanInsert")},
        {"setCanCopyRec", [](TCover& c) { c.setCanCopyRec(true); }, "setCanCopyRec(1)",
         {List, Card, TablePageKind, TreeListPage}, unknownForm("setCanCopyRec")},
        {"setCanDelete", [](TCover& c) { c.setCanDelete(false); }, "setCanDelete(0)",
         {List, Card, TablePageKind, TreeListPage}, unknownForm("setCanDelete")},
        {"setCanDeleteMark", [](TCover& c) { c.setCanDeleteMark(false); }, "setCanDeleteMark(0)",
         {List, Card, TablePageKind}, unknownForm("setCanDeleteMark")},
        {"setCanEdit", [](TCover& c) { c.setCanEdit(false); }, "setCanEdit(0)", {List, TablePageKind, TreeListPage},
         unknownForm("setCanEdit")},
        {"setCanDuplicate", [](TCover& c) { c.setCanDuplicate(true); }, "setCanDuplicate(1)", {Card},
         unknownForm("setCanDuplicate")},
        {"setCanMerge", [](TCover& c) { c.setCanMerge(true); }, "setCanMerge(1)", {Card}, unknownForm("setCanMerge")},
        {"AddColumn",
         [](TCover& c) { c.addCol("Main.quantity", QString(), "*", "1").AddColumn("Кол-во", "", 1, "", nullptr, true); },
         "AddColumn(quantity,Кол-во,,1,###,###,##0.##,-,1,)", {List, TablePageKind, TreeListPage, TaskMonitor},
         "Unknown form or frame type (TCoverGUI.AddColumn)."},
        {"AddField",
         [](TCover& c) {
             // The lookup leaves its shown column current, so the recorded alias is "firm" and not
             // the key field. A row given no format records an empty one, whereas the column entry
             // records the default "###,###,##0.##" for the same empty input.
             c.addModalCol("Main.firm_id tbFirm id name", QString(), "*")
                 .AddField("Организация", "Modal", &fiFirm, true, "name,firmName");
         },
         "AddField(firm,Организация,Modal,0,,fiFirm,1,name,firmName)", {Card, CardFrame},
         "Unknown form or frame type (TCoverGUI.AddField)."},
    };
    return ops;
}

} // namespace

// Turns the table round, from the kinds of an operation to the operations of a kind. Register, for
// instance, ends up with the date, date interval, modal and action-to-filter entries, and
// TaskMonitor with AddColumn alone.
std::set<QString> StubForm::servedBy(FormKind kind)
{
    std::set<QString> names;
    for (const Operation& op : operations())
        if (op.servedBy.count(kind))
            names.insert(QString::fromLatin1(op.name));
    // Adding pages is done by free functions and not by a method of the cover, so these two have
    // no entry in the table and are granted to cards by hand.
    if (kind == Card) {
        names.insert(QStringLiteral("addTablePage"));
        names.insert(QStringLiteral("addTreeListPage"));
    }
    return names;
}

namespace {

// The caller owns the result. Foreign yields a bare QWidget with no TCoverTarget side, which tests
// a form that cannot be dispatched to, as opposed to one that declines an operation.
std::unique_ptr<QWidget> makeForm(FormKind kind)
{
    if (kind == Foreign)
        return std::make_unique<QWidget>();
    return std::make_unique<StubForm>(StubForm::servedBy(kind));
}

} // namespace

// ---- Dispatch ---------------------------------------------------------------------

// Every operation against every kind: a kind that serves it gets the call
// with the handler's arguments, any other raises the error naming the
// operation and records nothing.
TEST(CoverDispatch, EveryOperationReachesTheKindsThatServeItAndNamesItselfElsewhere)
{
    for (const Operation& op : operations()) {
        for (int k = 0; k < KindCount; ++k) {
            const FormKind kind = FormKind(k);
            SCOPED_TRACE(std::string(op.name) + " on " + kKindNames[k]);
            // A new selection and form for each pair, so that columns added or calls logged by one
            // combination cannot show up in the next.
            TSelection sel;
            sel.from = QStringLiteral("tbDocShiftDetail Main");
            std::unique_ptr<QWidget> form = makeForm(kind);
            // Null for the foreign widget, which has no log; there the error text is the whole
            // check.
            auto* stub = dynamic_cast<StubForm*>(form.get());
            TCover cover = getCover(&sel, form.get());
            const bool serves = op.servedBy.count(kind) > 0;
            // For setCanEdit on a card, the stub's set lacks the name, so the call falls through
            // to the base class, the error text must name setCanEdit, and the log must stay empty.
            // On a list the same call gives "<no error>" and "setCanEdit(0)".
            EXPECT_EQ(errorText([&] { op.call(cover); }), serves ? "<no error>" : op.error);
            if (stub) {
                EXPECT_EQ(stub->calls, serves ? QStringList{op.recorded} : QStringList{});
            }
        }
    }
}

// Both page functions run on the same form, one with a link field and one without, so the refusal
// is checked either way. Their messages carry no "TCover." prefix, because they are free
// functions.
TEST(CoverDispatch, PagesAreAddedToCardsOnlyAndNameTheOperationElsewhere)
{
    for (int k = 0; k < KindCount; ++k) {
        SCOPED_TRACE(kKindNames[k]);
        TSelection sel;
        std::unique_ptr<QWidget> form = makeForm(FormKind(k));
        const bool card = k == Card;
        EXPECT_EQ(errorText([&] { addTablePage(&sel, form.get(), "docShift_id", "Товары"); }),
                  card ? "<no error>" : "Unknown form type (addTablePage).");
        EXPECT_EQ(errorText([&] { addTreeListPage(&sel, form.get(), "", "Состав", "parent_id"); }),
                  card ? "<no error>" : "Unknown form type (addTreeListPage).");
    }
}

// A handler run for its selection only: every form feature is skipped, the
// columns and rows are built stand-alone.
TEST(CoverDispatch, WithoutAFormNothingHappensAndNothingIsRaised)
{
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        TSelection sel;
        // No form and an unsuitable form are different cases: a null pointer makes form operations
        // do nothing, while a widget of the wrong kind raises.
        TCover cover = getCover(&sel, nullptr);
        EXPECT_EQ(errorText([&] { op.call(cover); }), "<no error>");
        EXPECT_EQ(cover.getControl(), nullptr);
    }
}

TEST(CoverDispatch, AFormThatHasGoneIsTreatedAsNoForm)
{
    TSelection sel;
    auto list = std::make_unique<StubForm>(StubForm::servedBy(List));
    TCover cover = getCover(&sel, list.get());
    EXPECT_EQ(cover.getControl(), list.get());
    // Destroys the form while the cover is still bound to it. The cover has to notice this by
    // itself, since nobody tells it; a plain stored pointer would now dangle and the next calls
    // would use freed memory.
    list.reset();
    EXPECT_EQ(cover.getControl(), nullptr);
    EXPECT_EQ(errorText([&] { cover.setCanEdit(false); }), "<no error>");
    // Columns also switch to the formless path once the form is gone, so the caller receives a
    // stand-alone object.
    const TCoverBuiltColumn built = cover.addCol("Main.name").AddColumn("Наименование");
    EXPECT_NE(built.standalone, nullptr);
}

// Written out by hand although the table has this case too. If Card were added to the setCanEdit
// entry, the stub would start to serve it and the dispatch test would still pass; only a check
// like this one would notice.
TEST(CoverDispatch, SetCanEditOnACardRaises)
{
    TSelection sel;
    StubForm card(StubForm::servedBy(Card));
    TCover cover = getCover(&sel, &card);
    EXPECT_EQ(errorText([&] { cover.setCanEdit(true); }), "Unknown form type (TCover.setCanEdit).");
    EXPECT_TRUE(card.calls.isEmpty());
}

// ---- Bindings held by their handlers ----------------------------------------------

TEST(CoverBinding, ALaterBindingLeavesACoverHeldEarlierWhereItWas)
{
    TSelection listSel;
    TSelection cardSel;
    StubForm list(StubForm::servedBy(List));
    StubForm card(StubForm::servedBy(Card));

    // The first cover gets a current column before the second is bound. If binding or the current
    // column were shared state, the steps below would send the caption to the card, or show docNo
    // in place of name.
    TCover first = getCover(&listSel, &list);
    first.addCol("Main.name", QString(), "*");
    TCover second = getCover(&cardSel, &card);
    // A new cover starts with no current column, whatever other covers have added.
    EXPECT_TRUE(second.currentAlias().isEmpty());
    second.addCol("Main.docNo", QString(), "*");

    // The first handler carries on with its own cover.
    EXPECT_EQ(first.currentAlias(), "name");
    // Goes through gui() without a new addCol, so it depends entirely on the alias this cover
    // remembered from before the second binding.
    first.gui().AddColumn("Наименование");
    first.setCanEdit(false);
    EXPECT_EQ(list.calls,
              (QStringList{"AddColumn(name,Наименование,,0,###,###,##0.##,-,0,)", "setCanEdit(0)"}));
    EXPECT_TRUE(card.calls.isEmpty());
    EXPECT_EQ(first.selection(), &listSel);
    EXPECT_TRUE(listSel.columnExists("name"));
    EXPECT_FALSE(listSel.columnExists("docNo"));
    EXPECT_TRUE(cardSel.columnExists("docNo"));
}

TEST(CoverBinding, ACardAndItsPagesEachKeepTheirOwnCover)
{
    TSelection sel;
    StubForm card(StubForm::servedBy(Card));
    TCover cover = getCover(&sel, &card);
    cover.addCol("Main.id");

    // A link field makes the page's selection a detail of the card's selection, so the card's
    // selection must be the one passed in here.
    TCover lines = addTablePage(&sel, &card, "docShift_id", "Товары");
    ASSERT_NE(card.lastPage, nullptr);
    // Copied now because adding the tree page below overwrites lastPage.
    StubForm* linesFrame = card.lastPage;
    EXPECT_EQ(card.calls, QStringList{"addTablePage(Товары)"});
    EXPECT_EQ(lines.getControl(), linesFrame);
    ASSERT_EQ(sel.getDetailCount(), 1);
    EXPECT_EQ(lines.selection(), sel.getDetail(0));
    EXPECT_EQ(card.lastPageSel, sel.getDetail(0));
    EXPECT_EQ(lines.selection()->linkField, "docShift_id");
    EXPECT_TRUE(lines.currentAlias().isEmpty());

    // With an empty link field the page gets a selection of its own: the detail count stays at 1
    // and the new selection has no master.
    TCover tree = addTreeListPage(&sel, &card, "", "Состав", "parent_id");
    StubForm* treeFrame = card.lastPage;
    EXPECT_EQ(card.calls.last(), "addTreeListPage(Состав,parent_id)");
    EXPECT_EQ(sel.getDetailCount(), 1);
    EXPECT_EQ(tree.selection()->master(), nullptr);

    // Each cover still reaches its own form and selection.
    lines.addCol("Main.quantity").AddColumn("Кол-во");
    lines.registerRecordUpdates();
    tree.setCanEdit(false);
    cover.setCanMerge(true);
    EXPECT_EQ(linesFrame->calls,
              (QStringList{"AddColumn(quantity,Кол-во,,0,###,###,##0.##,-,0,)", "registerRecordUpdates()"}));
    EXPECT_EQ(treeFrame->calls, QStringList{"setCanEdit(0)"});
    EXPECT_EQ(card.calls.last(), "setCanMerge(1)");
    EXPECT_TRUE(sel.getDetail(0)->columnExists("quantity"));
    EXPECT_FALSE(sel.columnExists("quantity"));
    // The tree-list page serves no grid editing, and says so.
    EXPECT_EQ(errorText([&] { tree.setGridEditing(true); }), "Unknown form type (TCover.setGridEditing).");
}

TEST(CoverBinding, APagesOwnSelectionLivesAsLongAsItsFrame)
{
    TSelection sel;
    StubForm card(StubForm::servedBy(Card));
    TSelection* pageSel = nullptr;
    {
        // The inner scope ends the handler's cover while the frame lives on. The link is empty, so
        // the card's selection does not hold the page's selection as a detail, and it must be kept
        // alive in some other way than by the cover.
        TCover page = addTablePage(&sel, &card, "", "Контакты");
        pageSel = page.selection();
        page.setFrom("tbContact Main");
    }
    // The handler's cover is gone; the frame still reads its selection.
    ASSERT_EQ(card.lastPageSel, pageSel);
    EXPECT_EQ(pageSel->from, "tbContact Main");
    // Deleting a child widget also takes it off its parent's list, so the card will not free it a
    // second time. The lastPage pointer dangles from here on.
    delete card.lastPage;
}

TEST(CoverBinding, APageWithoutLinkOrFormHasAFreshSelectionAndNoControl)
{
    TSelection sel;
    sel.from = QStringLiteral("tbDocShift Main");
    TCover page = addTablePage(&sel, nullptr, "", "");
    // Fatal on failure, because the lines below dereference the selection.
    ASSERT_NE(page.selection(), nullptr);
    EXPECT_NE(page.selection(), &sel);
    EXPECT_EQ(page.selection()->master(), nullptr);
    EXPECT_TRUE(page.selection()->from.isEmpty());
    EXPECT_EQ(sel.getDetailCount(), 0);
    EXPECT_EQ(page.getControl(), nullptr);
    // Without a form this is ignored, yet setTable on the next line still takes effect: form
    // operations and selection operations depend on different halves of the binding.
    page.setCanEdit(true);
    page.setTable("tbContact");
    EXPECT_EQ(page.selection()->tableName, "tbContact");

    // With a link field the page's selection is the master's detail.
    TCover detail = addTablePage(&sel, nullptr, "docShift_id", "Товары");
    EXPECT_EQ(detail.selection()->master(), &sel);
    EXPECT_EQ(detail.getControl(), nullptr);
}

TEST(CoverBinding, AMovedCoverKeepsItsColumnShowing)
{
    TSelection sel;
    StubForm list(StubForm::servedBy(List));
    TCover original = getCover(&sel, &list);
    original.addCol("Main.name");
    // The current column has to travel with the move. Here "name" is set on the original and shown
    // through the new cover, which must still reach the same list.
    TCover moved(std::move(original));
    moved.gui().AddColumn("Наименование");
    EXPECT_EQ(list.calls, QStringList{"AddColumn(name,Наименование,,0,###,###,##0.##,-,0,)"});
}

// A null selection is handled differently from a null form: operations that would change it raise
// and name themselves, while reading the from text just gives an empty string.
TEST(CoverBinding, OperationsOnTheSelectionWithoutOneRaiseInsteadOfCrashing)
{
    TCover cover = getCover(nullptr, nullptr);
    EXPECT_EQ(errorText([&] { cover.setTable("tbBank"); }), "No selection is bound (TCover.setTable).");
    EXPECT_EQ(errorText([&] { cover.addCol("Main.id"); }), "No selection is bound (TCover.addCol).");
    EXPECT_TRUE(cover.getFrom().isEmpty());
}

// ---- Columns and rows without a form ------------------------------------------------

TEST(CoverGUI, WithoutAFormTheCaptionAndBandGoIntoTheSelectionColumn)
{
    // A caption is cut at the first "|": the trimmed left part is shown and the rest is the band,
    // so "Дата | Документ | Склад" gives "Дата" with band "Документ | Склад". Text from "^" on is
    // dropped, which turns "Цена ^ 1" into "Цена".
    struct Case {
        QString caption;
        QString shown;
        QString band;
    };
    const Case cases[] = {
        {"Сумма | Итого", "Сумма", "Итого"},
        {"  Наименование  ", "Наименование", ""},
        {"Дата | Документ | Склад", "Дата", "Документ | Склад"},
        {"Цена ^ 1", "Цена", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        TSelection sel;
        TCover cover = getCover(&sel, nullptr);
        const TCoverBuiltColumn built = cover.addCol("Main.amount", QString(), "*").AddColumn(c.caption);
        // With no form there is no position to report, so the index is -1 and the stand-alone
        // object is set; with a form it is the other way round.
        EXPECT_EQ(built.index, -1);
        ASSERT_NE(built.standalone, nullptr);
        EXPECT_EQ(built.standalone->caption, c.shown);
        EXPECT_EQ(built.standalone->fieldName, "amount");
        // The default, filled in because the call gave no format.
        EXPECT_EQ(built.standalone->footerFormat, "###,###,##0.##");
        const TSelectionColumn* column = sel.findColumn("amount");
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->caption, c.shown);
        EXPECT_EQ(column->band, c.band);
    }
}

TEST(CoverGUI, EachStandaloneBuildReplacesTheObjectHeldBefore)
{
    TSelection sel;
    TCover cover = getCover(&sel, nullptr);
    // The cover's gui keeps the stand-alone object it built last. The second build replaces it, so
    // the first pointer is only compared before that and not read afterwards.
    const TCoverBuiltColumn first = cover.addCol("Main.docNo").AddColumn("№", "", 0, "0");
    EXPECT_EQ(cover.gui().standaloneColumn(), first.standalone);
    const TCoverBuiltColumn second = cover.addCol("Main.docDt").AddColumn("Дата", "Date");
    EXPECT_EQ(cover.gui().standaloneColumn(), second.standalone);
    EXPECT_EQ(second.standalone->fieldName, "docDt");
    EXPECT_EQ(second.standalone->editor.kind, TEditorKind::Date);

    const TCoverBuiltRow row = cover.addCol("Main.note").AddField("Примечание | Прочее", "Memo");
    // Columns and rows displace each other: building a row also clears the column held until now.
    EXPECT_EQ(cover.gui().standaloneColumn(), nullptr);
    ASSERT_EQ(cover.gui().standaloneRow(), row.standalone);
    EXPECT_EQ(row.standalone->caption, "Примечание");
    EXPECT_EQ(row.standalone->fieldName, "note");
    EXPECT_EQ(row.standalone->editor.kind, TEditorKind::Memo);
    // A row leaves the selection column as it was.
    EXPECT_TRUE(sel.findColumn("note")->caption.isEmpty());

    // A build with a form holds nothing.
    StubForm list(StubForm::servedBy(List));
    TCover listCover = getCover(&sel, &list);
    listCover.addCol("Main.town").AddColumn("Город");
    EXPECT_EQ(listCover.gui().standaloneColumn(), nullptr);
}

TEST(CoverGUI, AKindWithoutAColumnOrRowFailsAsItDoesWithAForm)
{
    TSelection sel;
    TCover cover = getCover(&sel, nullptr);
    // One column stays current for the three failing builds below; each of them fails because of
    // its kind and not for want of a column.
    cover.addCol("Main.docId");
    // The class name in the message is made from the kind: "Doc" gives TdxDBGridDocColumn. The row
    // builder words its error differently and quotes the kind in lower case.
    EXPECT_EQ(errorText([&] { cover.gui().AddColumn("Документ", "Doc"); }), "Class TdxDBGridDocColumn not found");
    EXPECT_EQ(errorText([&] { cover.gui().AddColumn("Документ", "Bogus"); }),
              "Class TdxDBGridBogusColumn not found");
    EXPECT_EQ(errorText([&] { cover.gui().AddField("Документ", "Bogus"); }),
              "Unknown FieldType: \"bogus\" (Common.AddChildField_).");
    // A failed build must leave nothing half-made behind.
    EXPECT_EQ(cover.gui().standaloneColumn(), nullptr);
    EXPECT_EQ(cover.gui().standaloneRow(), nullptr);
}

TEST(CoverGUI, WithAFormTheFormBuildsTheColumnAndTheDefaultFormatIsFilledIn)
{
    TSelection sel;
    StubForm page(StubForm::servedBy(TablePageKind));
    TFmInterface fiOKEI(nullptr, QStringLiteral("fiOKEI"));
    TCover cover = getCover(&sel, &page);
    // Adds a lookup pair and makes its shown column current, so the spec below must carry the
    // pair's nameAlias and not the alias of the key.
    cover.addModalCol("Main.okei_id tbOKEI id name", QString(), "*");
    // The empty format is replaced by "###,###,##0.##" before the form sees it, while the explicit
    // "0.000" of the next column passes through unchanged.
    const TCoverBuiltColumn built = cover.gui().AddColumn("Ед.", "Modal", 0, "", &fiOKEI, true, "code,okeiCode");
    cover.addCol("Main.coeff", QString(), "*").AddColumn("К.", "", 1, "0.000");
    EXPECT_EQ(built.index, 0);
    EXPECT_EQ(built.standalone, nullptr);
    ASSERT_EQ(page.specs.size(), 2u);
    EXPECT_EQ(page.specs[0].alias, sel.getModalPairByAlias("okei").nameAlias);
    EXPECT_EQ(page.specs[0].format, "###,###,##0.##");
    EXPECT_EQ(page.specs[0].fmInterface, &fiOKEI);
    EXPECT_TRUE(page.specs[0].required);
    EXPECT_EQ(page.specs[0].modalSD, "code,okeiCode");
    EXPECT_EQ(page.specs[1].alias, "coeff");
    EXPECT_EQ(page.specs[1].summaryType, 1);
    EXPECT_EQ(page.specs[1].format, "0.000");
    // The form stores caption and band itself; the cover leaves the column alone.
    EXPECT_TRUE(sel.findColumn("coeff")->caption.isEmpty());
}

// ---- Worked examples, the selection side -----------------------------------------

namespace {

// The bank list's handler as the directory writes it.
void bankListCreate(TSelection* sel, QWidget* fm)
{
    TCover cover = getCover(sel, fm);
    cover.setTreeMode(true);
    cover.setTable("tbBank");
    cover.setFrom("tbBank Main");
    // Added without "*", so it has no posted field; the columns below pass "*" and post under
    // their own names. The posted list in the test differs from the alias list in this one place.
    cover.addCol("Main.id");
    cover.addCol("Main.isDeleted", QString(), "*");
    cover.addCol("Main.isFolder", QString(), "*");
    cover.addCol("Main.parent_id", QString(), "*");
    // Spells out the same format that the others get by default, so all five shown columns are
    // expected to have identical formats.
    cover.addCol("Main.name", QString(), "*").AddColumn("Наименование", "", 0, "###,###,##0.##");
    cover.addCol("Main.bik", QString(), "*").AddColumn("БИК");
    cover.addCol("Main.corrAccount", QString(), "*").AddColumn("Корр. счет");
    cover.addCol("Main.town", QString(), "*").AddColumn("Город");
    cover.addCol("Main.phones", QString(), "*").AddColumn("Телефоны");
}

} // namespace

TEST(CoverExamples, BankListDefinesItsSelectionWithOrWithoutAForm)
{
    // This list, the posted fields and the captions are parallel: position i describes the i-th
    // column in the order the handler adds them.
    const QStringList aliases = {"id", "isDeleted", "isFolder", "parent_id", "name",
                                 "bik", "corrAccount", "town", "phones"};
    const QStringList posted = {"", "isDeleted", "isFolder", "parent_id", "name",
                                "bik", "corrAccount", "town", "phones"};
    const QStringList captions = {"", "", "", "", "Наименование", "БИК", "Корр. счет", "Город", "Телефоны"};

    TSelection bare;
    bankListCreate(&bare, nullptr);
    TSelection listed;
    StubForm list(StubForm::servedBy(List));
    bankListCreate(&listed, &list);

    // What the handler defines in the selection must not depend on whether a form is present, so
    // both runs go through the same checks.
    for (TSelection* sel : {&bare, &listed}) {
        EXPECT_TRUE(sel->treeMode);
        EXPECT_EQ(sel->tableName, "tbBank");
        EXPECT_EQ(sel->from, "tbBank Main");
        // Fatal on a mismatch, since the loop below reads columns by index.
        ASSERT_EQ(sel->getColumnCount(), aliases.size());
        for (int i = 0; i < aliases.size(); ++i) {
            SCOPED_TRACE(aliases[i].toStdString());
            EXPECT_EQ(sel->getColumn(i)->alias, aliases[i]);
            EXPECT_EQ(sel->getColumn(i)->postedField, posted[i]);
        }
    }
    // Without a form the captions land in the selection, for the pivot.
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(bare.getColumn(i)->caption, captions[i]);
    // With the list the list builds the five shown columns.
    ASSERT_EQ(list.specs.size(), 5u);
    // The first four columns are never shown, so the list's spec i belongs to column 4 + i: spec 0
    // is "name", spec 4 is "phones".
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.specs[size_t(i)].alias, aliases[4 + i]);
        EXPECT_EQ(list.specs[size_t(i)].caption, captions[4 + i]);
        EXPECT_EQ(list.specs[size_t(i)].format, "###,###,##0.##");
    }
}

TEST(CoverExamples, DocumentListColumnsAndTheirBands)
{
    TSelection sel;
    TCover cover = getCover(&sel, nullptr);
    cover.setTable("tbDocShift");
    cover.setFrom("tbDocShift Main");
    cover.addCol("Main.id");
    cover.addCol("Main.isActual", QString(), "*").AddColumn("Проведен | Документ", "Check");
    cover.addLJCol("Main.sys_user_id tbUser id name").AddColumn("Автор | Документ");
    // The alias of a joined column is chosen by the cover, so it is read back and not assumed. It
    // has to be read now, before the next added column becomes the current one.
    const QString author = cover.currentAlias();
    cover.addModalCol("Main.firm_id tbFirm id name", QString(), "*").AddColumn("Организация | Документ");
    const QString firm = cover.currentAlias();
    // An expression has no field name to derive an alias from, so one is passed explicitly and the
    // column is looked up by it later.
    cover.addCol("case when Main.actError is null then 0 else 1 end", "hasActError")
        .AddColumn("Ошибки проведения | Документ", "Check");
    cover.addCol("Main.note", QString(), "*").AddColumn("Примечание | Документ", "Memo");
    // Needs a form and has none here, so it must pass without an error and leave the columns as
    // they are.
    cover.addDateIntervalFilter("docDt", "Дата");

    struct Expect {
        QString alias;
        QString caption;
        QString band;
    };
    const Expect expected[] = {
        {"isActual", "Проведен", "Документ"},
        {author, "Автор", "Документ"},
        {firm, "Организация", "Документ"},
        {"hasActError", "Ошибки проведения", "Документ"},
        {"note", "Примечание", "Документ"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.alias.toStdString());
        const TSelectionColumn* column = sel.findColumn(e.alias);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->caption, e.caption);
        EXPECT_EQ(column->band, e.band);
    }
    // The shown column of the lookup pair is the current one, its key posted.
    const TModalPair* pair = sel.findModalPair(firm);
    ASSERT_NE(pair, nullptr);
    // A lookup is two columns: the shown one found by alias, and the key, which alone is written
    // back as firm_id.
    EXPECT_EQ(sel.findColumn(pair->idAlias)->postedField, "firm_id");
    // Both lookups show a field called "name", so equal aliases would make the two columns
    // impossible to tell apart.
    EXPECT_NE(author, firm);
    EXPECT_TRUE(sel.hasBands());
}

TEST(CoverExamples, DocumentCardAndItsLinesPage)
{
    TFmInterface fiFirm(nullptr, QStringLiteral("fiFirm"));
    TFmInterface fiNomenclature(nullptr, QStringLiteral("fiNomenclature"));
    TSelection sel;
    StubForm card(StubForm::servedBy(Card));

    TCover cover = getCover(&sel, &card);
    cover.setTable("tbDocShift");
    cover.setFrom("tbDocShift Main");
    cover.addCol("Main.id");
    // The fourth argument is the column's default value, checked below through defaultValue.
    cover.addCol("Main.isActual", QString(), "*", "1");
    cover.addCol("Main.docNo", QString(), "*").AddField("№");
    // "now" is stored as that very text; nothing at this stage turns it into a date.
    cover.addCol("Main.docDt", QString(), "*", "now").AddField("Дата", "Date");
    cover.addModalCol("Main.firm_id tbFirm id name", QString(), "*").AddField("Организация", "Modal", &fiFirm, true);

    TCover lines = addTablePage(&sel, &card, "docShift_id", "Товары");
    lines.setTable("tbDocShiftDetail");
    lines.setFrom("tbDocShiftDetail Main");
    lines.addCol("Main.id");
    lines.addCol("Main.docShift_id", QString(), "*");
    // The braces after the table carry a condition on the lookup. It is taken out of the
    // definition and kept as the pair's where text, and the alias still comes out as
    // "nomenclature".
    lines.addModalCol("Main.nomenclature_id tbNomenclature{Main.isFolder=0 and Main.nomenclatureType_id<>2} id name",
                      QString(), "*")
        .AddColumn("Номенклатура", "Modal", 0, "", &fiNomenclature, true);
    lines.addCol("Main.quantity", QString(), "*", "1").AddColumn("Кол-во", "", 1, "", nullptr, true);
    // A null image list and index -1 are passed on as they are and show up in the log as "-" and
    // "-1".
    lines.addAction("Установить сроки годности", false, nullptr, -1);

    // The card's own selection and rows.
    EXPECT_EQ(sel.tableName, "tbDocShift");
    EXPECT_EQ(sel.findColumn("isActual")->defaultValue, "1");
    EXPECT_EQ(sel.findColumn("docDt")->defaultValue, "now");
    // The log also fixes the order: three rows, then the page. Building the page's columns adds
    // nothing here, because those calls go to the page's own frame.
    EXPECT_EQ(card.calls, (QStringList{"AddField(docNo,№,,0,,-,0,)", "AddField(docDt,Дата,Date,0,,-,0,)",
                                       "AddField(firm,Организация,Modal,0,,fiFirm,1,)", "addTablePage(Товары)"}));

    // The page's selection is the card's detail, with its own table and lookup.
    TSelection* detail = lines.selection();
    ASSERT_EQ(sel.getDetailCount(), 1);
    EXPECT_EQ(detail, sel.getDetail(0));
    EXPECT_EQ(detail->linkField, "docShift_id");
    EXPECT_EQ(detail->tableName, "tbDocShiftDetail");
    EXPECT_EQ(detail->findColumn("docShift_id")->postedField, "docShift_id");
    EXPECT_EQ(detail->findColumn("quantity")->defaultValue, "1");
    const TModalPair* pair = detail->findModalPair("nomenclature");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->where, "Main.isFolder=0 and Main.nomenclatureType_id<>2");
    EXPECT_FALSE(sel.columnExists("quantity"));

    // The page frame built the lines' columns and took the action.
    ASSERT_NE(card.lastPage, nullptr);
    // Two columns and the action, in the order the handler made them. The id and docShift_id
    // columns are absent because they were added to the selection without AddColumn.
    EXPECT_EQ(card.lastPage->calls,
              (QStringList{"AddColumn(nomenclature,Номенклатура,Modal,0,###,###,##0.##,fiNomenclature,1,)",
                           "AddColumn(quantity,Кол-во,,1,###,###,##0.##,-,1,)",
                           "addAction(Установить сроки годности,0,-,-1)"}));
}

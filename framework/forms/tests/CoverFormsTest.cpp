// The set-up facade over the real forms: every operation a handler may call,
// run from inside OnFormCreate as the handlers do, either lands on the form
// or fails with the message that names it.

#include "core/data/DataSet.h"
#include "core/text/Error.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/report/Report.h"
#include "framework/forms/CoverGUI.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridView.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zx;

namespace {

using TProbe = std::function<void(TCover&)>;

// Pages share their card's selection: every probe adds a column of its own.
QString freshAlias()
{
    // The counter lasts for the whole process and is raised before use, giving note_1, note_2 and
    // so on. A probe takes two aliases, one for AddColumn and one for AddField, even when the form
    // refuses the operation, because addCol is called first.
    static int n = 0;
    return QStringLiteral("note_%1").arg(++n);
}

// Every form-feature operation of the facade, with arguments a handler would give.
const QList<QPair<QString, TProbe>>& formOperations()
{
    // Each name is more than a label: it is the key in the outcome map, the entry in the served
    // lists and the text expected inside the refusal message. It has to match the operation's
    // spelling exactly. The list is built once and shared by the tests.
    static const QList<QPair<QString, TProbe>> ops = {
        {QStringLiteral("addAction"), [](TCover& c) { c.addAction(QStringLiteral("Пересчитать")); }},
        {QStringLiteral("addDateFilter"), [](TCover& c) { c.addDateFilter(QStringLiteral("docDt"), QStringLiteral("Дата")); }},
        {QStringLiteral("addDateIntervalFilter"),
         [](TCover& c) { c.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Период")); }},
        {QStringLiteral("addModalFilter"),
         [](TCover& c) {
             c.addModalFilter(QStringLiteral("firm_id"), QStringLiteral("Организация"), nullptr, QStringLiteral("name"),
                              QString());
         }},
        {QStringLiteral("addDateOverlapFilter"),
         [](TCover& c) {
             c.addDateOverlapFilter(QStringLiteral("Main.docDt"), QStringLiteral("Main.docDt"), QStringLiteral("Действует"));
         }},
        {QStringLiteral("addCheckFilter"), [](TCover& c) { c.addCheckFilter(QStringLiteral("chkMine"), QStringLiteral("Мои")); }},
        {QStringLiteral("addActionToFilter"), [](TCover& c) { c.addActionToFilter(QStringLiteral("Подобрать")); }},
        {QStringLiteral("addPrintReport"), [](TCover& c) { c.addPrintReport(std::make_shared<TReport>()); }},
        {QStringLiteral("registerRecordUpdates"), [](TCover& c) { c.registerRecordUpdates(); }},
        {QStringLiteral("setGridEditing"), [](TCover& c) { c.setGridEditing(true); }},
        {QStringLiteral("setCanInsert"), [](TCover& c) { c.setCanInsert(false); }},
        {QStringLiteral("setCanCopyRec"), [](TCover& c) { c.setCanCopyRec(false); }},
        {QStringLiteral("setCanDelete"), [](TCover& c) { c.setCanDelete(false); }},
        {QStringLiteral("setCanDeleteMark"), [](TCover& c) { c.setCanDeleteMark(false); }},
        {QStringLiteral("setCanEdit"), [](TCover& c) { c.setCanEdit(false); }},
        {QStringLiteral("setCanDuplicate"), [](TCover& c) { c.setCanDuplicate(false); }},
        {QStringLiteral("setCanMerge"), [](TCover& c) { c.setCanMerge(false); }},
        {QStringLiteral("setColumnHeaderDrawHook"),
         [](TCover& c) { c.setColumnHeaderDrawHook([](TGridHeaderDrawArgs&) {}, QStringLiteral("id")); }},
        {QStringLiteral("AddColumn"), [](TCover& c) { c.addCol(QStringLiteral("Main.note"), freshAlias()).AddColumn(QStringLiteral("Примечание")); }},
        {QStringLiteral("AddField"), [](TCover& c) { c.addCol(QStringLiteral("Main.note"), freshAlias()).AddField(QStringLiteral("Примечание")); }},
    };
    return ops;
}

// What each operation did on one form: "" when it landed, else the message.
QMap<QString, QString> probe(TCover& cover)
{
    QMap<QString, QString> outcome;
    for (const auto& [name, op] : formOperations()) {
        // Each operation has its own try block, so one refusal does not keep the later ones from
        // running. Only Error counts as a refusal; another kind of exception leaves probe.
        try {
            op(cover);
            outcome.insert(name, QString());
        } catch (const Error& e) {
            outcome.insert(name, e.message());
        }
    }
    return outcome;
}

void describe(TCover& cover)
{
    // Supplies the columns that the probes refer to, such as id for the header hook and docDt for
    // the date filters, so it has to run before probe on the list and the card.
    cover.setTable(QStringLiteral("tbDocSale"));
    cover.setFrom(QStringLiteral("tbDocSale Main"));
    cover.addCol(QStringLiteral("Main.id"));
    cover.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    cover.addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("*"));
    cover.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), QStringLiteral("*"));
}

// The operations a kind of form serves; the others must name themselves.
void expectServes(const QMap<QString, QString>& outcome, const QStringList& served, const char* form)
{
    // Walks the full list of operations and not the outcome map, so an operation that left no
    // entry is still checked.
    for (const auto& [name, op] : formOperations()) {
        Q_UNUSED(op);
        // The placeholder keeps "never ran" apart from the empty string that means success. If
        // OnFormCreate was not called, the map is empty and every comparison below fails.
        const QString got = outcome.value(name, QStringLiteral("<not run>"));
        if (served.contains(name)) {
            EXPECT_EQ(got, QString()) << form << " refused " << name.toStdString();
        } else if (name == QLatin1String("AddColumn")) {
            // AddColumn and AddField are called on what addCol returns, and their refusals name
            // TCoverGUI and speak of a form or frame. The remaining operations are refused in the
            // name of TCover.
            EXPECT_EQ(got, QStringLiteral("Unknown form or frame type (TCoverGUI.AddColumn).")) << form;
        } else if (name == QLatin1String("AddField")) {
            EXPECT_EQ(got, QStringLiteral("Unknown form or frame type (TCoverGUI.AddField).")) << form;
        } else {
            // For example, addDateFilter on a card must give "Unknown form type
            // (TCover.addDateFilter)."
            EXPECT_EQ(got, QStringLiteral("Unknown form type (TCover.%1).").arg(name)) << form;
        }
    }
}

// The tests own the forms they create, so these are gone before TearDown resets the manager.
class CoverOverForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    }
    void TearDown() override
    {
        manager.reset();
        // Runs the deletions still queued by deleteLater, since no event loop does so between
        // tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
};

} // namespace

TEST_F(CoverOverForms, TheListServesItsColumnOfTheTable)
{
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiDocSale"));
    fi->FormClass = QLatin1String(TfmTable::kFormClass);
    QMap<QString, QString> outcome;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        // The facade is built from the callback's arguments and used only inside it; just the
        // outcome map is carried out for checking.
        TCover cover = getCover(a.sel, a.fm);
        describe(cover);
        outcome = probe(cover);
    };
    manager->request().requestInterface = fi;
    manager->request().requestModal = false;
    std::unique_ptr<TfmTable> form(TfmTable::create(nullptr));
    form->Timer->stop();
    // Four operations are left out and must be refused by the list: registerRecordUpdates,
    // setCanDuplicate, setCanMerge and AddField.
    expectServes(outcome,
                 {QStringLiteral("addAction"), QStringLiteral("addDateFilter"), QStringLiteral("addDateIntervalFilter"),
                  QStringLiteral("addModalFilter"), QStringLiteral("addDateOverlapFilter"), QStringLiteral("addCheckFilter"),
                  QStringLiteral("addActionToFilter"), QStringLiteral("addPrintReport"), QStringLiteral("setGridEditing"),
                  QStringLiteral("setCanInsert"), QStringLiteral("setCanCopyRec"), QStringLiteral("setCanDelete"),
                  QStringLiteral("setCanDeleteMark"), QStringLiteral("setCanEdit"),
                  QStringLiteral("setColumnHeaderDrawHook"), QStringLiteral("AddColumn")},
                 "list");
    // An empty outcome proves only that nothing was thrown. These two checks show that the false
    // passed by the probe reached the form.
    EXPECT_FALSE(form->canInsert);
    EXPECT_FALSE(form->canEdit);
}

TEST_F(CoverOverForms, AHeaderRuleGoesToItsOwnColumnOfTheList)
{
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiDocSale"));
    fi->FormClass = QLatin1String(TfmTable::kFormClass);
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        TCover cover = getCover(a.sel, a.fm);
        describe(cover);
        // This makes note the current column, which the hook set without an alias depends on.
        // Another column added in between would take that hook instead.
        cover.addCol(QStringLiteral("Main.note"), QStringLiteral("note")).AddColumn(QStringLiteral("Примечание"));
        // Without an alias the rule is the current column's.
        cover.setColumnHeaderDrawHook([](TGridHeaderDrawArgs& h) { h.background = QColor(1, 2, 3); });
        // docDt was added earlier by describe and is no longer current, so it has to be named.
        cover.setColumnHeaderDrawHook([](TGridHeaderDrawArgs& h) { h.alignment = Qt::AlignRight; },
                                      QStringLiteral("docDt"));
    };
    manager->request().requestInterface = fi;
    manager->request().requestModal = false;
    // The rules were set before any data; rows shaped like the list's arrive later.
    TDataSet rows;
    // The field names match the names by which the grid's columns are looked up below. The set is
    // declared before the form, so the grid that points to it is destroyed first.
    rows.addField("id", TFieldType::Integer);
    rows.addField("docDt", TFieldType::DateTime);
    rows.addField("note", TFieldType::String, 50);
    rows.open();
    std::unique_ptr<TfmTable> form(TfmTable::create(nullptr));
    form->Timer->stop();
    form->grid->setDataSet(&rows);
    const int note = form->grid->columnOf(QStringLiteral("note"));
    const int docDt = form->grid->columnOf(QStringLiteral("docDt"));
    const int id = form->grid->columnOf(QStringLiteral("id"));
    ASSERT_GE(note, 0);
    ASSERT_GE(docDt, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(form->grid->headerDrawArgs(note).background.rgb(), QColor(1, 2, 3).rgb());
    // Each hook sets one property, so a rule that leaked to the other column would show up as a
    // right-aligned note or a coloured docDt.
    EXPECT_NE(form->grid->headerDrawArgs(note).alignment, Qt::AlignRight);
    EXPECT_EQ(form->grid->headerDrawArgs(docDt).alignment, Qt::AlignRight);
    // A default QColor is invalid, which here means that no hook has set a background.
    EXPECT_FALSE(form->grid->headerDrawArgs(docDt).background.isValid());
    // The id column has no hook at all and serves as the control.
    EXPECT_FALSE(form->grid->headerDrawArgs(id).background.isValid());
}

TEST_F(CoverOverForms, TheCardAndItsInspectorPageServeTheirColumns)
{
    TfmCard::registerClass();
    TfmCard::setConnection(nullptr);
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiDocSaleCard"));
    fi->FormClass = QStringLiteral("TfmCard");
    fi->CaptionNew = QStringLiteral("Новая продажа");
    QMap<QString, QString> cardOutcome, frameOutcome;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        TCover cover = getCover(a.sel, a.fm);
        describe(cover);
        // The card is probed before its page exists. Both probes add columns to the same
        // selection, and freshAlias keeps the second pair of aliases from clashing with the first.
        cardOutcome = probe(cover);
        auto* card = qobject_cast<TfmCard*>(a.fm);
        // A fatal assertion inside the lambda leaves only the callback. frameOutcome would then
        // stay empty, and the page's expectations would fail as "<not run>".
        ASSERT_NE(card, nullptr);
        // The second facade shares the selection but targets the page, so any difference in the
        // outcome comes from the kind of target.
        TCover page = getCover(a.sel, card->addCardPage(QStringLiteral("Реквизиты")));
        frameOutcome = probe(page);
    };
    QWidget* form = fi->open({}, QStringLiteral("-1"), false);
    ASSERT_NE(form, nullptr);
    expectServes(cardOutcome,
                 {QStringLiteral("addAction"), QStringLiteral("addPrintReport"), QStringLiteral("setCanInsert"),
                  QStringLiteral("setCanCopyRec"), QStringLiteral("setCanDelete"), QStringLiteral("setCanDeleteMark"),
                  QStringLiteral("setCanDuplicate"), QStringLiteral("setCanMerge"), QStringLiteral("AddField")},
                 "card");
    // The page serves far less than its card: setCanInsert, for one, lands on the card but must be
    // refused here.
    expectServes(frameOutcome, {QStringLiteral("addAction"), QStringLiteral("AddField")}, "card frame");
    // The form is deleted by hand, before its class is unregistered and before TearDown resets the
    // manager.
    delete form;
    TfmManager::unregisterFormClass(QStringLiteral("TfmCard"));
}

TEST_F(CoverOverForms, TheRegisterServesItsFilters)
{
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiRegTest"));
    QMap<QString, QString> outcome;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        auto* reg = static_cast<TfmReg*>(a.fm);
        reg->sourceTable = QStringLiteral("tbRegTest");
        reg->addDimensions(QStringLiteral("firm_id"));
        reg->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                         QStringLiteral("Количество"));
        // describe is not called here, so the id column that the header hook probe names was not
        // added by this test. The expected answer is still the refusal about the form type and not
        // one about a missing column.
        TCover cover = getCover(a.sel, a.fm);
        outcome = probe(cover);
    };
    // The interface is passed straight to create, so the manager's request is not filled in as it
    // is for the list.
    std::unique_ptr<TfmReg> form = TfmReg::create(fi, nullptr);
    // Only these four are served. Even addAction, which the list, the card and the card's page
    // accept, must be refused by the register.
    expectServes(outcome,
                 {QStringLiteral("addDateFilter"), QStringLiteral("addDateIntervalFilter"), QStringLiteral("addModalFilter"),
                  QStringLiteral("addActionToFilter")},
                 "register");
}

TEST_F(CoverOverForms, AnImageColumnOfTheListShowsThePictureOfEachValue)
{
    auto* fi = new TFmInterface(&owner, QStringLiteral("fiDocSale"));
    fi->FormClass = QLatin1String(TfmTable::kFormClass);
    // Two plain colours let a single pixel tell which picture was used.
    QPixmap red(8, 8);
    red.fill(Qt::red);
    QPixmap green(8, 8);
    green.fill(Qt::green);
    QString missing;
    fi->OnFormCreate = [&](TFmCreateArgs& a) {
        TCover cover = getCover(a.sel, a.fm);
        describe(cover);
        // The column has to be added first, because setImageColumn is called next without a column
        // name and applies to the current one.
        cover.addCol(QStringLiteral("Main.state"), QStringLiteral("state")).AddColumn(QStringLiteral("Состояние"),
                                                                                        QStringLiteral("Image"));
        // The middle number is a position in the icon list: value "0" takes picture 0, the green
        // one, and value "1" takes picture 1, the red one.
        cover.setImageColumn({QIcon(green), QIcon(red)},
                             {{QStringLiteral("0"), 0, QStringLiteral("Исправен")},
                              {QStringLiteral("1"), 1, QStringLiteral("Ошибка")}});
        // The error is caught here so that it does not break off the form's creation. If nothing
        // is thrown, missing stays empty and the comparison after creation fails.
        try {
            cover.setImageColumn({}, {}, QStringLiteral("nothing"));
        } catch (const Error& e) {
            missing = e.message();
        }
    };
    manager->request().requestInterface = fi;
    manager->request().requestModal = false;
    TDataSet rows;
    rows.addField("id", TFieldType::Integer);
    rows.addField("state", TFieldType::Integer);
    rows.open();
    // The values 1 and 0 have a picture each, while 7 matches neither choice.
    for (int state : {1, 0, 7}) {
        rows.append();
        rows.fieldByName(QStringLiteral("state"))->setAsInteger(state);
        rows.post();
    }
    std::unique_ptr<TfmTable> form(TfmTable::create(nullptr));
    form->Timer->stop();
    EXPECT_EQ(missing, QStringLiteral("Column \"nothing\" not found (TCover.setImageColumn)."));
    form->grid->setDataSet(&rows);
    // Called with the data set already in place and before the column's delegate is read below.
    form->installEditors();
    const int state = form->grid->columnOf(QStringLiteral("state"));
    ASSERT_GE(state, 0);
    // The cast gives null if the column has some other delegate or none, which the next assertion
    // catches.
    auto* images = qobject_cast<TImageDelegate*>(form->grid->columnDelegate(state));
    ASSERT_TRUE(images);
    ASSERT_EQ(images->images().size(), 2);
    EXPECT_TRUE(images->showDescription());
    // Red at position 1 shows that the icons kept the order in which they were handed over. The
    // pixel at 4, 4 lies well inside the 8 by 8 picture.
    EXPECT_EQ(images->images()[1].pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
    // Spelling out the pair in the first element fixes the type for the second. The values are
    // looked up as text, the form in which the choices were given.
    for (const auto& [value, index] : {std::pair{"0", 0}, {"1", 1}}) {
        const TImageChoice* item = images->itemOf(QVariant(QString::fromLatin1(value)));
        ASSERT_TRUE(item) << value;
        EXPECT_EQ(item->imageIndex, index);
    }
    EXPECT_FALSE(images->itemOf(QVariant(QStringLiteral("7")))) << "a value without a picture shows none";
}

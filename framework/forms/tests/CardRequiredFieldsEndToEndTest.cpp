// A card's required fields against zx-server: a save with one of them empty
// is refused in Russian, naming the field and focusing it, before anything is
// sent; the database's refusal of a NULL that still gets through is told with
// the caption the card gives the column and focused where the card shows it.
// Over a test record with a required header row, a required row on an
// inspector page, a lines page with a required column, and columns the
// database alone insists on.

#include "framework/forms/CardRequiredFields.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frTable.h"
#include "framework/forms/tests/CardSuite.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QScopeGuard>
#include <QItemSelectionModel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

// The first suite feeds fixed engine messages to the text functions and makes no connection; the
// second saves whole cards against a running server. Its fixture installs a card builder in SetUp,
// and a test opens the card, fills it through set and addLine, and calls refusal, which turns a
// thrown Error into its text. An empty result therefore means that the save went through. The
// default members are read while the card is being built, so a test changes them before it calls
// open. The tests share one database, so they compare row counts with an earlier reading or look
// rows up by their own names.
ZX_SUITE_LABELS(EmptyFieldTexts, "unit");
ZX_SUITE_LABELS(CardRequiredFieldsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Three outcomes are told apart by the table pointer and its text. A null table means that the
// message is no NULL refusal and nothing must be returned; an empty table means a refusal that
// gives the column alone; a filled one must come back in the engine's own spelling, such as
// TBVMMODEL with USER_NUMBERING.
TEST(EmptyFieldTexts, TheEnginesNullRefusalNamesItsTableAndColumn)
{
    const struct {
        const char* message;
        const char* table;  // null: not a NULL refusal
        const char* column;
    } cases[] = {
        {R"(validation error for column "TBVMMODEL"."USER_NUMBERING", value "*** null ***")", "TBVMMODEL",
         "USER_NUMBERING"},
        // Older engines give the column alone.
        {R"(validation error for column USER_NUMBERING, value "*** null ***")", "", "USER_NUMBERING"},
        {"Statement failed\nvalidation error for column \"TDREQLINE\".\"WEIGHT\", value \"*** null ***\"\nAt trigger",
         "TDREQLINE", "WEIGHT"},
        // A value the column refuses for another reason is no empty field.
        {R"(validation error for column "TBVM"."CODE", value "12345678901")", nullptr, nullptr},
        {"violation of FOREIGN KEY constraint \"FK_TBVM_MODEL\" on table \"TBVM\"", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<TNotNullColumn> got = NotNullColumnOf(QString::fromUtf8(c.message));
        // The presence of a result is asserted before it is read. A mismatch leaves the test at
        // once, so the comparisons below do not touch an absent value or a null column text.
        ASSERT_EQ(got.has_value(), c.table != nullptr) << c.message;
        if (!got)
            continue;
        EXPECT_EQ(got->table, QLatin1String(c.table)) << c.message;
        EXPECT_EQ(got->column, QLatin1String(c.column)) << c.message;
    }
}

// With one argument the sentence ends after the caption. A second argument adds the page, so "Код"
// and "События" give one sentence that holds both names in quotes.
TEST(EmptyFieldTexts, TheMessageNamesTheCaptionAndOffTheHeaderThePage)
{
    EXPECT_EQ(EmptyFieldMessage(QStringLiteral("Наименование")), QStringLiteral("Не заполнено поле \"Наименование\"."));
    EXPECT_EQ(EmptyFieldMessage(QStringLiteral("Код"), QStringLiteral("События")),
              QStringLiteral("Не заполнено поле \"Код\" на закладке \"События\"."));
}

// The engine reports TBPOINT and NAME in capitals while the selection spells them tbPoint and
// Main.name, so the expected captions come out only if the two are matched without regard to case.
TEST(EmptyFieldTexts, AListSaysTheCaptionOfTheColumnOrOfTheLookupItFeeds)
{
    TSelection sel;
    sel.tableName = QStringLiteral("tbPoint");
    sel.from = QStringLiteral("tbPoint Main");
    sel.addCol(QStringLiteral("Main.id"));
    sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"))->caption = QStringLiteral("Наименование");
    // One lookup adds a pair of columns, the stored id and the name shown for it. The caption
    // below is put on the name, while the engine complains about SUBDIVISION_ID, so the
    // translation has to step from the id to its partner to find "Подразделение".
    const TModalPair pair =
        sel.AddModalColumn(QStringLiteral("Main.subdivision_id tbSubdivision id name"), QString(), QStringLiteral("*"));
    sel.findColumn(pair.nameAlias)->caption = QStringLiteral("Подразделение");
    sel.addCol(QStringLiteral("Main.code"), QString(), QStringLiteral("*"));

    // The code 7 has no meaning of its own here. It is a recognisable value that lets a later
    // check see whether the code comes through the translation.
    const auto said = [&](const char* message) {
        return TranslateNotNullRefusal(Error(QString::fromUtf8(message), 7), sel, nullptr);
    };
    EXPECT_EQ(said(R"(validation error for column "TBPOINT"."NAME", value "*** null ***")").message(),
              QStringLiteral("Не заполнено поле \"Наименование\"."));
    EXPECT_EQ(said(R"(validation error for column "TBPOINT"."SUBDIVISION_ID", value "*** null ***")").message(),
              QStringLiteral("Не заполнено поле \"Подразделение\"."));
    // A column the list shows without a caption, or not at all, keeps the
    // engine's name of it.
    EXPECT_EQ(said(R"(validation error for column "TBPOINT"."CODE", value "*** null ***")").message(),
              QStringLiteral("Не заполнено поле \"CODE\"."));
    // Only the text of the error may change. Callers that look at the code still get the 7 that
    // said put in.
    EXPECT_EQ(said(R"(validation error for column "TBPOINT"."NAME", value "*** null ***")").code(), 7);
    // A message that is not a NULL refusal must come back word for word, or other failures would
    // be told as empty fields.
    EXPECT_EQ(said("Сервер недоступен.").message(), QStringLiteral("Сервер недоступен."));
}

// Records are written, so the suite has a server of its own.
class CardRequiredFieldsEndToEnd : public CardSuite {
protected:
    // GoogleTest runs this once before the first test of the suite. The tables and whatever rows a
    // test saves are therefore still there for the tests that follow.
    static void SetUpTestSuite()
    {
        // The order matters: tdReqLine refers to tdReqDoc, and each trigger needs its table. The
        // triggers draw an id from the sequence when the insert leaves it NULL, so a statement
        // that gives its own id, such as 900, keeps it.
        startServer({
            "create sequence gen_tdReqDoc",
            "create sequence gen_tdReqLine",
            // flag and hidden take no NULL, though the card asks for neither.
            "create table tdReqDoc (id integer not null primary key, isDeleted integer default 0 not null, "
            "name varchar(100), firm_id integer, code varchar(20), status varchar(20), amount numeric(15, 2), "
            "flag smallint not null, hidden integer default 0 not null)",
            "create table tdReqLine (id integer not null primary key, doc_id integer not null, qty integer, "
            "weight numeric(15, 3) not null, label varchar(50), "
            "constraint fk_tdReqLine_doc foreign key (doc_id) references tdReqDoc (id) on delete cascade)",
            "create trigger tdReqDoc_id for tdReqDoc active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdReqDoc, 1); end",
            "create trigger tdReqLine_id for tdReqLine active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdReqLine, 1); end",
            "insert into tbTable (name, caption, tableType_id) values ('tdReqDoc', 'Тестовый справочник', 1)",
            "insert into tbTable (name, caption, tableType_id) values ('tdReqLine', '', 4)",
        });
    }

    void SetUp() override
    {
        // A fatal assertion inside a helper leaves just that helper. The wrapper makes SetUp stop
        // as well, so the lines below do not work with a half-prepared fixture.
        ASSERT_NO_FATAL_FAILURE(setUpCards(QStringLiteral("fiTestRequiredCard")));
        fi->Caption = QStringLiteral("Запись ^name");
        fi->CaptionNew = QStringLiteral("Новая запись");
        // The function keeps this and runs when a card is opened, not here. That is why a test can
        // still alter flagDefault, hiddenDefault or weightDefault after SetUp and see the change
        // in the next card.
        fi->OnFormCreate = [this](TFmCreateArgs& a) {
            auto* card = qobject_cast<TfmCard*>(a.fm);
            TSelection* sel = a.sel;
            sel->from = QStringLiteral("tdReqDoc Main");
            sel->tableName = QStringLiteral("tdReqDoc");
            sel->addCol(QStringLiteral("Main.id"));
            sel->addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("isDeleted"));
            sel->addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("name"));
            const TModalPair firm =
                sel->AddModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QString(), QStringLiteral("*"));
            sel->addCol(QStringLiteral("Main.code"), QString(), QStringLiteral("code"));
            sel->addCol(QStringLiteral("Main.status"), QString(), QStringLiteral("status"));
            sel->addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("amount"));
            sel->addCol(QStringLiteral("Main.flag"), QString(), QStringLiteral("flag"), flagDefault);
            // The column belongs to the selection but gets no inspector row. A refusal that
            // concerns it therefore finds no caption, and the message falls back on the engine's
            // HIDDEN.
            sel->addCol(QStringLiteral("Main.hidden"), QString(), QStringLiteral("hidden"), hiddenDefault);
            card->addCoverField(row("name", "Наименование", true));
            TCoverColumnSpec firmRow = row("firm", "Организация", true);
            // The row has to be bound to the looked-up name that the user sees, not to firm_id, so
            // the alias passed to row is replaced by the one the lookup returned.
            firmRow.alias = firm.nameAlias;
            firmRow.kind = QStringLiteral("Modal");
            card->addCoverField(firmRow);
            card->addCoverField(row("code", "Код", false));
            card->addCoverField(row("flag", "Признак", false));
            // Required, but the program's to fill: it never stops a save.
            const int status = card->addCoverField(row("status", "Статус", true));
            card->cardEdit->inspectorModel()->setRowReadOnly(status, true);
            // This page has an inspector of its own beside the header's. An empty amount must
            // therefore bring up another tab and focus a row in another view, and the message has
            // to name the page.
            TfrCard* page = card->addCardPage(QStringLiteral("Реквизиты"));
            page->addCoverField(row("amount", "Сумма", true));
            // The two sides disagree about the lines. qty is required by the card but may be NULL
            // in the table; weight is not required by the card but is declared not null. A refusal
            // over weight thus comes from the database, and an empty qty shows what the card
            // itself lets through.
            TSelection* lines = sel->addDetail(QStringLiteral("doc_id"));
            lines->from = QStringLiteral("tdReqLine Main");
            lines->tableName = QStringLiteral("tdReqLine");
            lines->addCol(QStringLiteral("Main.id"));
            lines->addCol(QStringLiteral("Main.doc_id"), QString(), QStringLiteral("doc_id"));
            lines->addCol(QStringLiteral("Main.qty"), QString(), QStringLiteral("qty"));
            lines->addCol(QStringLiteral("Main.weight"), QString(), QStringLiteral("weight"), weightDefault);
            lines->addCol(QStringLiteral("Main.label"), QString(), QStringLiteral("label"));
            lines->orderBy = QStringLiteral("Main.id");
            TCoverTarget* linesPage = card->addCoverTablePage(lines, QStringLiteral("Строки"));
            linesPage->addCoverColumn(column("label", "Метка", false));
            linesPage->addCoverColumn(column("qty", "Кол-во", true));
            linesPage->addCoverColumn(column("weight", "Вес", false));
        };
    }

    // The alias is read as Latin-1 and the caption as UTF-8, so Cyrillic text belongs in the
    // caption alone.
    static TCoverColumnSpec row(const char* alias, const char* caption, bool required)
    {
        TCoverColumnSpec spec;
        spec.alias = QLatin1String(alias);
        spec.caption = QString::fromUtf8(caption);
        spec.required = required;
        return spec;
    }
    static TCoverColumnSpec column(const char* alias, const char* caption, bool required)
    {
        TCoverColumnSpec spec = row(alias, caption, required);
        spec.format = QStringLiteral("###,###,##0.##");
        return spec;
    }

    // Several selected columns come back as one text with a space between them and a NULL written
    // as null, so a code with an empty status reads "К-1 null".
    QString value(const QString& sql) { return FirstRowText(client, sql); }

    // Edit mode is entered if the table is not in it yet, so several calls gather in one unposted
    // edit, and a call after post starts a new one. An empty string leaves the field empty, which
    // is how a test takes away a weight that the default had filled.
    static void set(TDataSet& t, const char* field, const QString& v)
    {
        if (!t.isEditing())
            t.edit();
        t.fieldByName(QLatin1String(field))->setAsString(v);
    }
    // The page is found by its caption, so the text here must stay the same as the one SetUp gives
    // the lines page.
    static TJTable& lines(TfmCard& card) { return *card.getTableByPage(QStringLiteral("Строки")); }
    // weight is not passed, so a line starts with weightDefault, normally 1. An empty qty stays
    // NULL.
    static void addLine(TfmCard& card, const char* qty, const char* label)
    {
        TJTable& t = lines(card);
        t.append();
        set(t, "qty", QString::fromUtf8(qty));
        set(t, "label", QString::fromUtf8(label));
        // Posting keeps the line in the card's own table. The server sees it when the card is
        // applied, so a line that lacks a weight can be posted here and is refused later.
        t.post();
    }
    // An Error is turned into its message and a save without one into an empty string, so a test
    // can compare both outcomes with the same check. An exception of another type passes through
    // and fails the test.
    static QString refusal(TfmCard& card)
    {
        try {
            card.apply(true);
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    }
    // The inspector row of the field that has the keyboard, "<none>" when no
    // inspector row has it.
    static QString focusedRow(TfmCard& card)
    {
        // Qt remembers the focus widget for each window even while the window is not active, so
        // this works when the test run does not own the desktop's keyboard focus.
        QWidget* focus = card.focusWidget();
        std::vector<TInspectorView*> views{card.cardEdit};
        for (const QPointer<QWidget>& f : card.frames())
            if (auto* page = qobject_cast<TfrCard*>(f.data()))
                views.push_back(page->cardEdit);
        // While a cell is being edited the focus may sit on an editor inside the view, so
        // descendants count as well as the view itself.
        for (TInspectorView* view : views)
            if (focus && (focus == view || view->isAncestorOf(focus)))
                return view->inspectorModel()->row(view->focusedRow()).fieldName;
        return QStringLiteral("<none>");
    }

public:
    // What a new record's columns start with; a test empties one to have it
    // go out as NULL.
    QString flagDefault = QStringLiteral("0");
    QString hiddenDefault = QStringLiteral("0");
    QString weightDefault = QStringLiteral("1");
};

// The cases fill one more field each time, and the message moves on from name to firm to amount.
// This shows that the first empty row in the card's order is the one reported, with the header
// checked before the pages.
TEST_F(CardRequiredFieldsEndToEnd, AnEmptyRequiredFieldRefusesTheSaveNamesAndFocusesItAndSendsNothing)
{
    struct TCase {
        const char* what;
        std::function<void(TfmCard&)> fill;
        const char* message;
        const char* page;     // the tab shown; null: the header's field
        const char* focused;  // the inspector row with the keyboard
    };
    const TCase cases[] = {
        {"nothing given", [](TfmCard&) {}, "Не заполнено поле \"Наименование\".", nullptr, "name"},
        {"the lookup left",
         [](TfmCard& c) { set(c.table, "name", QStringLiteral("Запись")); },
         "Не заполнено поле \"Организация\".", nullptr, "firm"},
        // A lookup chosen in code by its id alone counts as given.
        {"the page's row left",
         [](TfmCard& c) {
             set(c.table, "name", QStringLiteral("Запись"));
             set(c.table, "firm_id", QStringLiteral("1"));
         },
         "Не заполнено поле \"Сумма\" на закладке \"Реквизиты\".", "Реквизиты", "amount"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = value(QStringLiteral("select count(*) from tdReqDoc"));
        TfmCard* card = open(QStringLiteral("-1"));
        ASSERT_TRUE(card);
        // Each case starts from the first tab, so finding "Реквизиты" in front afterwards shows
        // that the refusal brought it there.
        card->PageControl->setCurrentIndex(0);
        c.fill(*card);
        EXPECT_EQ(refusal(*card), QString::fromUtf8(c.message));
        EXPECT_EQ(value(QStringLiteral("select count(*) from tdReqDoc")), before) << "nothing reached the server";
        EXPECT_TRUE(card->table.isEditing()) << "every edit stays";
        if (c.page)
            EXPECT_EQ(card->PageControl->currentWidget(), card->getTabSheetByPage(QString::fromUtf8(c.page)));
        EXPECT_EQ(focusedRow(*card), QString::fromUtf8(c.focused));
        // The unsaved record goes with its card, and the next case begins with an empty one.
        delete card;
    }
}

// The first line keeps its weight and the second loses it. Both are posted locally, and the
// database refuses the second when the card is applied.
TEST_F(CardRequiredFieldsEndToEnd, ALineTheDatabaseRefusesIsFocusedOnItsPageAtTheEmptyCell)
{
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    set(card->table, "name", QStringLiteral("Запись"));
    set(card->table, "firm_id", QStringLiteral("1"));
    set(card->table, "amount", QStringLiteral("5"));
    addLine(*card, "3", "с весом");
    addLine(*card, "1", "без веса");
    set(lines(*card), "weight", QString());
    lines(*card).post();
    // The cursor is moved away from the faulty line on purpose. The later check for "без веса" can
    // then pass only if the refusal itself brought the cursor back to that line.
    lines(*card).first();
    EXPECT_EQ(refusal(*card), QStringLiteral("Не заполнено поле \"Вес\" на закладке \"Строки\"."));
    EXPECT_EQ(card->PageControl->currentWidget(), card->getTabSheetByPage(QStringLiteral("Строки")));
    EXPECT_EQ(lines(*card).fieldByName(QStringLiteral("label"))->asString(), QStringLiteral("без веса"));
    auto* page = qobject_cast<TfrTable*>(card->getFrameByPage(QStringLiteral("Строки")));
    ASSERT_TRUE(page);
    GridView* grid = page->view();
    EXPECT_EQ(grid->selectionModel()->currentIndex().column(), grid->columnOf(QStringLiteral("weight")));
    // The grid is made up of panes, and the keyboard belongs to the pane that holds the column.
    // The test therefore asks for the pane of weight instead of comparing the focus with the grid.
    QAbstractItemView* pane = grid->paneOfColumn(grid->columnOf(QStringLiteral("weight")));
    ASSERT_TRUE(pane);
    EXPECT_EQ(card->focusWidget(), pane);
}

// Four saves must succeed although a required field is empty in each: an old line the user left
// alone, a hidden row, a hidden category, and new lines without a quantity.
TEST_F(CardRequiredFieldsEndToEnd, WhatTheUserNeedNotFillDoesNotStopTheSave)
{
    // A saved record whose line the user never touched keeps its empty
    // quantity; the read-only status stays empty too.
    RunSQL(client,
           QStringLiteral("insert into tdReqDoc (id, name, firm_id, amount, flag) values (900, 'Старая', 1, 1, 0)"));
    RunSQL(client, QStringLiteral("insert into tdReqLine (id, doc_id, qty, weight) values (900, 900, null, 1)"));
    TfmCard* card = open(QStringLiteral("900"));
    ASSERT_TRUE(card);
    set(card->table, "code", QStringLiteral("К-1"));
    EXPECT_EQ(refusal(*card), QString());
    EXPECT_EQ(value(QStringLiteral("select code, status from tdReqDoc where id = 900")), QStringLiteral("К-1 null"));

    // A required row the card hides, or whose category it hides, is not
    // the user's to fill: the save goes on without it.
    for (const bool wholeCategory : {false, true}) {
        SCOPED_TRACE(wholeCategory ? "hidden category" : "hidden row");
        TfmCard* hidden = open(QStringLiteral("-1"));
        ASSERT_TRUE(hidden);
        // Each pass uses its own name because both records stay in the same database. With one
        // shared name the count below would be 2 in the second pass.
        const QString name = wholeCategory ? QStringLiteral("Без организации 2") : QStringLiteral("Без организации");
        set(hidden->table, "name", name);
        set(hidden->table, "amount", QStringLiteral("3"));
        TInspectorView& rows = *hidden->cardEdit;
        const int firm = rows.inspectorModel()->findRowByFieldName(QStringLiteral("firm"));
        ASSERT_GE(firm, 0);
        const int category = rows.inspectorModel()->row(firm).parent;
        // A negative parent means that the row stands under no category. In that case the row
        // itself is hidden in both passes.
        if (wholeCategory && category >= 0)
            rows.setRowVisible(category, false);
        else
            rows.setRowVisible(firm, false);
        EXPECT_EQ(refusal(*hidden), QString());
        EXPECT_EQ(value(QStringLiteral("select count(*) from tdReqDoc where name = '%1' and firm_id is null").arg(name)),
                  QStringLiteral("1"));
    }

    // A line's required column is the user's to mind: lines the program
    // fills may rightly leave it empty.
    TfmCard* fresh = open(QStringLiteral("-1"));
    ASSERT_TRUE(fresh);
    set(fresh->table, "name", QStringLiteral("Новая"));
    set(fresh->table, "firm_id", QStringLiteral("1"));
    set(fresh->table, "amount", QStringLiteral("2"));
    addLine(*fresh, "4", "");
    addLine(*fresh, "", "пустая ячейка");
    EXPECT_EQ(refusal(*fresh), QString());
    // count(*) takes in both lines while count(l.qty) skips NULL, so "2 1" means that both were
    // stored and one of them has no quantity.
    EXPECT_EQ(value(QStringLiteral("select count(*) as lines, count(l.qty) as quantities from tdReqLine l join "
                                   "tdReqDoc d on d.id = l.doc_id where d.name = 'Новая'")),
              QStringLiteral("2 1"));
}

// The card's own required fields are all filled, so its check lets the save pass and the refusal
// has to come from the database.
TEST_F(CardRequiredFieldsEndToEnd, TheDatabasesNullRefusalIsToldWithTheCardsCaption)
{
    struct TCase {
        const char* what;
        // A pointer to a member lets the table say which of the three defaults its case empties.
        QString CardRequiredFieldsEndToEnd::*defaultOf;
        bool withLine;
        const char* message;
        const char* focused; // null: the keyboard stays where it was
    };
    const TCase cases[] = {
        {"a header row", &CardRequiredFieldsEndToEnd::flagDefault, false, "Не заполнено поле \"Признак\".", "flag"},
        {"a column of a page", &CardRequiredFieldsEndToEnd::weightDefault, true,
         "Не заполнено поле \"Вес\" на закладке \"Строки\".", "<none>"},
        // Shown nowhere: the engine's name is all there is.
        {"a column the card does not show", &CardRequiredFieldsEndToEnd::hiddenDefault, false,
         "Не заполнено поле \"HIDDEN\".", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture object lives through the whole loop, so the defaults are put back first.
        // Otherwise the flag emptied by the first case would also refuse the second and hide the
        // weight.
        flagDefault = hiddenDefault = QStringLiteral("0");
        weightDefault = QStringLiteral("1");
        this->*c.defaultOf = QString(); // goes out as NULL
        TfmCard* card = open(QStringLiteral("-1"));
        ASSERT_TRUE(card);
        set(card->table, "name", QStringLiteral("Запись"));
        set(card->table, "firm_id", QStringLiteral("1"));
        set(card->table, "amount", QStringLiteral("5"));
        // weightDefault matters to a line alone. Without one the record would save and the second
        // case would see no refusal.
        if (c.withLine)
            addLine(*card, "1", "");
        EXPECT_EQ(refusal(*card), QString::fromUtf8(c.message));
        if (c.focused)
            EXPECT_EQ(focusedRow(*card), QString::fromUtf8(c.focused));
        delete card;
    }
}

// A card that saves drafts sends its record with the required rows empty,
// for the server to say what the document lacks; what the database itself
// cannot do without is still told by the card's caption.
TEST_F(CardRequiredFieldsEndToEnd, ADraftCardSavesItsRecordWithTheRequiredRowsEmpty)
{
    const QString before = value(QStringLiteral("select count(*) from tdReqDoc"));
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    // The mode is set before apply, since it decides whether the empty name, firm and amount stop
    // the save.
    card->setSavesDrafts(true);
    set(card->table, "code", QStringLiteral("ЧЕРН-1"));
    EXPECT_EQ(refusal(*card), QString());
    EXPECT_EQ(value(QStringLiteral("select count(*) from tdReqDoc")), QString::number(before.toInt() + 1));
    // Joining text with a NULL gives NULL in SQL, so each column is replaced by a dash when it is
    // empty. "- - -" stands for a stored record that lacks all three.
    EXPECT_EQ(value(QStringLiteral("select coalesce(name, '-') || ' ' || coalesce(cast(firm_id as varchar(10)), '-') || ' ' "
                                   "|| coalesce(cast(amount as varchar(20)), '-') from tdReqDoc where code = 'ЧЕРН-1'")),
              QStringLiteral("- - -"));
    delete card;

    flagDefault = QString(); // goes out as NULL
    // The guard also runs when an assertion leaves the test early.
    const auto restore = qScopeGuard([this] { flagDefault = QStringLiteral("0"); });
    card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    card->setSavesDrafts(true);
    // name is empty here too, yet the message speaks of flag. The card's check was passed over,
    // and the refusal came from the column that the table declares not null.
    EXPECT_EQ(refusal(*card), QStringLiteral("Не заполнено поле \"Признак\"."));
    EXPECT_EQ(focusedRow(*card), QStringLiteral("flag"));
    delete card;
}

} // namespace

// The list form's commands and its chooser mode without a server: what OK in
// a chooser writes into the lookup's dataset, what the print callback hands
// to a report, what the filter and summary commands are given, and where a
// grid column's button goes.

#include "framework/base/Availability.h"
#include "framework/forms/fmTable.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/dxGridManager.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "framework/report/Report.h"

#include "core/connection/AccessValidator.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/XmlElement.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zx;

namespace {

// The global rights checker with the administrator signed in, put back afterwards.
class AdminScope {
public:
    // The checker is one global object, so its rights table and login are both saved before they
    // are replaced. Without that, the administrator would stay signed in for the tests that run
    // later.
    AdminScope()
    {
        m_previousTable = accessValidator().tbAccess();
        m_previousLogin = accessValidator().login();
        accessValidator().setTbAccess(&m_rows);
        accessValidator().setLogin(QStringLiteral("Admin"));
    }
    // The destructor body runs before the members are destroyed, so the checker lets go of m_rows
    // while it still exists. Scopes must end in reverse order of their start, or an older table
    // would be put back last.
    ~AdminScope()
    {
        accessValidator().setTbAccess(m_previousTable);
        accessValidator().setLogin(m_previousLogin);
    }

private:
    // The checker is given the address of this table, so the scope object has to outlive every
    // rights check made under it.
    TMemoryRightsTable m_rows;
    TRightsTable* m_previousTable = nullptr;
    QString m_previousLogin;
};

// Collects the text of the recorded questions, in order, so a test can compare both how many were
// asked and what they said.
QStringList asked(const TScriptedPrompt& prompt)
{
    QStringList out;
    for (const TScriptedPrompt::Question& q : prompt.questions())
        out << q.text;
    return out;
}

// Turns the outcome of a command into a string that can be compared in one line. Only Error is
// caught; another exception type passes through and fails the test by itself.
QString commandErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    // A marker rather than an empty string, so that an Error with an empty message is not taken
    // for success.
    return QStringLiteral("<no error>");
}

// A list of goods opened as the chooser of a sale line's goods lookup; the
// line (the target) is a one-row dataset bound to a selection that holds
// the lookup, as a card's or a list's dataset is.
class FmTableChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));

        targetSel.tableName = QStringLiteral("tbDocSaleDetail");
        targetSel.from = QStringLiteral("tbDocSaleDetail Main");
        // The call returns the aliases of the lookup's id and name columns. The dataset fields
        // below are created from those aliases, so the selection and the dataset agree without the
        // test spelling the names out.
        pair = targetSel.AddModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"),
                                        QStringLiteral("goods"));
        target.addField(QStringLiteral("id"), TFieldType::Integer);
        target.addField(pair.idAlias, TFieldType::Integer);
        target.addField(pair.nameAlias, TFieldType::String, 200);
        target.addField(QStringLiteral("goodsMarking"), TFieldType::String, 50);
        target.open();
        target.append();
        target.fieldByName(QStringLiteral("id"))->setAsInteger(1);
        // The line starts on goods 3, "Кофе", with its marking "KF". Tests for a refused or
        // cancelled choice expect to find these values untouched.
        target.fieldByName(pair.idAlias)->setAsInteger(3);
        target.fieldByName(pair.nameAlias)->setAsString(QStringLiteral("Кофе"));
        target.fieldByName(QStringLiteral("goodsMarking"))->setAsString(QStringLiteral("KF"));
        target.post();
        // The dataset is bound to the selection only after its row is posted. The chooser is
        // handed just the dataset, and this binding is its way to the lookup's definition.
        targetSel.setTable(&target);

        // The interface belongs to owner as a QObject child, so the raw pointer stays good for the
        // whole fixture and must not be deleted by hand.
        list = new TFmInterface(&owner, QStringLiteral("fiGoods"));
        list->FormClass = QLatin1String(TfmTable::kFormClass);
        list->OnFormCreate = [](TFmCreateArgs& a) {
            TSelection& sel = *a.sel;
            sel.tableName = QStringLiteral("tbNomenclature");
            sel.from = QStringLiteral("tbNomenclature Main");
            sel.addCol(QStringLiteral("Main.id"));
            sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"));
            sel.addCol(QStringLiteral("Main.marking"), QString(), QStringLiteral("*"));
        };
    }
    void TearDown() override
    {
        // The form goes first because it was opened on the interface copy and reads the target;
        // the copy and the manager follow once nothing on screen uses them.
        form.reset();
        copy.reset();
        manager.reset();
        // Members are destroyed in reverse order of declaration, so target goes before targetSel.
        // Unbinding here keeps the selection from holding a pointer to a dataset that is already
        // gone.
        targetSel.setTable(nullptr);
    }

    // The chooser as showModalDialog asks for it; never loaded from a server:
    // its rows are put in by hand.
    TfmTable* openChooser(const QString& typed = QString(), const QString& modalSD = QStringLiteral("marking,goodsMarking"))
    {
        // The chooser works on its own copy of the list's interface, so marking it as a chooser
        // leaves the list itself an ordinary one.
        copy = std::make_unique<TFmInterface>();
        copy->copyFrom(*list);
        copy->setTemplateInterface(list);
        copy->setObjectName(QStringLiteral("fiLine__ModalDialog____goods"));
        copy->setChooser(true);
        // The form takes its opening parameters from the manager's request, so the whole request
        // has to be filled in before create() is called.
        TOpenRequest& r = manager->request();
        r.requestInterface = copy.get();
        r.requestModal = true;
        r.chooserDataSet = &target;
        r.chooserField = pair.nameAlias;
        // The key and name fields are left blank so that the form has to derive them from the
        // lookup; the set-up test expects "id" and "name".
        r.chooserKeyField.clear();
        r.chooserNameField.clear();
        r.chooserModalSD = modalSD;
        r.chooserSearchText = typed;
        form.reset(TfmTable::create(nullptr));
        // With the timer stopped, nothing the form does on a tick can run behind the test's back.
        // Tests that need such a step call it directly, as with searchStep() and
        // chooserFirstTick().
        form->Timer->stop();
        TfmTable& f = *form;
        // The busy flag is up while the rows are appended, so that filling the table is not taken
        // for a user walking through it. It has to come down again before the form is handed to
        // the test.
        f.busy = true;
        for (const char* name : {"id", "isDeleted"})
            f.table.addField(QLatin1String(name), TFieldType::Integer);
        f.table.addField(QStringLiteral("name"), TFieldType::String, 200);
        f.table.addField(QStringLiteral("marking"), TFieldType::String, 50);
        f.table.open();
        const std::vector<std::tuple<int, QString, QString>> rows{
            {1, QStringLiteral("Чай"), QStringLiteral("TE")},
            {2, QStringLiteral("Чайник"), QStringLiteral("TK")},
            {3, QStringLiteral("Кофе"), QStringLiteral("KF")},
            {4, QStringLiteral("Какао"), QString()}};
        // Names and markings are picked for the searches: "Чай" is a prefix of "Чайник", and
        // "Какао" shares only its first letter with "Кофе".
        for (const auto& [id, name, marking] : rows) {
            f.table.append();
            f.table.fieldByName(QStringLiteral("id"))->setAsInteger(id);
            f.table.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
            f.table.fieldByName(QStringLiteral("name"))->setAsString(name);
            // An empty marking is not written at all, so "Какао" has a null field rather than an
            // empty string. The accept test uses it to check that copying a null blanks the old
            // value.
            if (!marking.isEmpty())
                f.table.fieldByName(QStringLiteral("marking"))->setAsString(marking);
            f.table.post();
        }
        // Each test starts on row 1, "Чай", which differs from the target's goods 3, so a result
        // taken from the wrong place shows up.
        f.table.first();
        f.busy = false;
        return form.get();
    }

    QString targetText(const QString& field) const { return target.fieldByName(field)->asString(); }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TSelection targetSel;
    TModalPair pair;
    TJTable target;
    TFmInterface* list = nullptr;
    std::unique_ptr<TFmInterface> copy;
    std::unique_ptr<TfmTable> form;
};

TEST_F(FmTableChooser, SetUpDerivesTheFieldsAndShowsTheSearchRowInsteadOfTheStatusBar)
{
    TfmTable* f = openChooser();
    EXPECT_EQ(f->chooser.targetDataSet, &target);
    EXPECT_EQ(f->chooser.targetNameField, pair.nameAlias);
    EXPECT_EQ(f->chooser.targetIdField, pair.idAlias);
    EXPECT_EQ(f->chooser.chooserKeyField, QStringLiteral("id"));
    EXPECT_EQ(f->chooser.chooserNameField, QStringLiteral("name"));
    // The string "marking,goodsMarking" is read as a source field followed by its destination: the
    // first is looked up in the chooser's row, the second in the target.
    EXPECT_EQ(f->chooser.copySources, QStringList{QStringLiteral("marking")});
    EXPECT_EQ(f->chooser.copyDestinations, QStringList{QStringLiteral("goodsMarking")});
    // The form has not been shown, so isVisible() would be false for its child widgets in any
    // case. isHidden() tells whether a widget was hidden explicitly.
    EXPECT_FALSE(f->pnModal->isHidden());
    EXPECT_TRUE(f->StatusBar->isHidden());
    EXPECT_FALSE(f->mnSummary->isVisible());
}

// One row of the accept table. A null error means that OK must close the chooser; otherwise it is
// the exact message expected, and the last three fields repeat the target's starting values
// because a refusal writes nothing.
struct AcceptCase {
    const char* name;
    const char* text;
    // When set, the filter toggle is pressed after the text is entered, and the choice comes from
    // the focused row instead of a name match.
    bool filter;
    // Expected: the error, or the target's id, name and copied marking.
    const char* error;
    const char* id;
    const char* shown;
    const char* marking;
};

// Without the filter, OK looks for a row whose whole name equals the box, ignoring case and outer
// blanks. So "чАЙ" gives id 1 and not "Чайник", while "Ча" is refused although two names start
// with it.
TEST_F(FmTableChooser, OkWritesTheNamedRowClearsOnAnEmptyBoxAndRefusesAnUnknownName)
{
    const AcceptCase cases[] = {
        {"exact, other case", "чАЙ", false, nullptr, "1", "Чай", "TE"},
        {"blanks around", "  Кофе ", false, nullptr, "3", "Кофе", "KF"},
        {"longer name that starts alike", "Чайник", false, nullptr, "2", "Чайник", "TK"},
        {"a null copied value", "какао", false, nullptr, "4", "Какао", ""},
        {"empty box clears", "", false, nullptr, "", "", ""},
        {"blank box clears", "   ", false, nullptr, "", "", ""},
        {"prefix only", "Ча", false, "Значение \"Ча\" отсутствует в таблице.", "3", "Кофе", "KF"},
        {"unknown", "Сахар", false, "Значение \"Сахар\" отсутствует в таблице.", "3", "Кофе", "KF"},
        // With the filter toggle down the focused row is the choice.
        {"filter toggle", "айн", true, nullptr, "2", "Чайник", "TK"},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is put back to goods 3 for each case. Otherwise a refused case would be
        // compared with whatever the case before it had written.
        target.edit();
        target.fieldByName(pair.idAlias)->setAsInteger(3);
        target.fieldByName(pair.nameAlias)->setAsString(QStringLiteral("Кофе"));
        target.fieldByName(QStringLiteral("goodsMarking"))->setAsString(QStringLiteral("KF"));
        target.post();
        TfmTable* f = openChooser();
        f->edSearch->setText(QString::fromUtf8(c.text));
        if (c.filter) {
            f->btModalFilter->setChecked(true);
            // Only "Чайник" contains "айн", so one row is left and it becomes the focused one; the
            // box text itself is not the name of any goods.
            EXPECT_EQ(f->table.recordCount(), 1);
        }
        const QString error = commandErrorOf([&] { f->acceptChoice(); });
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
            // The chooser stays open.
            EXPECT_EQ(f->modalResult(), 0);
        } else {
            EXPECT_EQ(error, QStringLiteral("<no error>"));
            EXPECT_EQ(f->modalResult(), int(QDialog::Accepted));
        }
        EXPECT_EQ(targetText(pair.idAlias), QString::fromUtf8(c.id));
        // The name written is the row's own spelling, not the typed text: "чАЙ" in the box ends up
        // as "Чай" in the target.
        EXPECT_EQ(targetText(pair.nameAlias), QString::fromUtf8(c.shown));
        EXPECT_EQ(targetText(QStringLiteral("goodsMarking")), QString::fromUtf8(c.marking));
        // An accepted choice may leave the target in edit mode, since saving is the business of
        // whoever owns the line. Posting here lets the next case begin its own edit.
        if (target.isEditing())
            target.post();
    }
}

TEST_F(FmTableChooser, ADoubleClickedRowIsTheChoiceEvenWithTheBoxEmpty)
{
    TfmTable* f = openChooser();
    // With an empty box, OK would clear the lookup. A double click has to ignore the box and take
    // row 2, together with its copied marking.
    f->edSearch->clear();
    f->table.locate(QStringLiteral("id"), TJValue(2));
    f->gridDoubleClicked();
    EXPECT_EQ(f->modalResult(), int(QDialog::Accepted));
    EXPECT_EQ(targetText(pair.idAlias), QStringLiteral("2"));
    EXPECT_EQ(targetText(pair.nameAlias), QStringLiteral("Чайник"));
    EXPECT_EQ(targetText(QStringLiteral("goodsMarking")), QStringLiteral("TK"));
}

// An untouched box is not a search: if its text is still what the chooser put there, the row the
// user walked to wins. Once the user changes the text, even to nothing, the text decides.
TEST_F(FmTableChooser, OkTakesTheCurrentRowWhileTheBoxHoldsWhatTheChooserPutThere)
{
    struct Case {
        const char* name;
        bool targetEmpty; // a filter's chooser opens on nothing, its box empty
        const char* typed; // what the user types after the walk; null: nothing
        const char* id;
    };
    const Case cases[] = {
        {"empty target, row walked to", true, nullptr, "2"},
        {"named target, row walked to", false, nullptr, "2"},
        {"a name typed after the walk", false, "какао", "4"},
        {"the box erased after the walk", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the id and the name are prepared, because the name is what the chooser puts into
        // its box and the id is what the case checks.
        target.edit();
        if (c.targetEmpty) {
            target.fieldByName(pair.idAlias)->clear();
            target.fieldByName(pair.nameAlias)->clear();
        } else {
            target.fieldByName(pair.idAlias)->setAsInteger(3);
            target.fieldByName(pair.nameAlias)->setAsString(QStringLiteral("Кофе"));
        }
        target.post();
        TfmTable* f = openChooser();
        // The box can take keyboard focus only in a shown and active window, and this test depends
        // on the box having it.
        f->show();
        QApplication::setActiveWindow(f);
        // The timer is stopped, so the first tick is made by hand; the wait that follows relies on
        // it to bring the focus to the box.
        f->chooserFirstTick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->edSearch->hasFocus(); }, 5000));
        // The walk with the box focused: the box does not follow the rows.
        f->table.locate(QStringLiteral("id"), TJValue(2));
        // A null pointer means the user typed nothing, while "" means the box was erased. The
        // first keeps row 2 as the choice and the second clears the lookup.
        if (c.typed)
            f->edSearch->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(commandErrorOf([&] { f->acceptChoice(); }), QStringLiteral("<no error>"));
        EXPECT_EQ(f->modalResult(), int(QDialog::Accepted));
        EXPECT_EQ(targetText(pair.idAlias), QString::fromUtf8(c.id));
        if (target.isEditing())
            target.post();
        // The form is dropped before the next openChooser() replaces the interface copy it was
        // opened on.
        form.reset();
    }
}

TEST_F(FmTableChooser, CancelWritesNothing)
{
    TfmTable* f = openChooser();
    // The box names an existing row, so OK would have written id 1. That makes the unchanged 3
    // below proof that Cancel did not go through the same path.
    f->edSearch->setText(QStringLiteral("Чай"));
    f->btCancel->click();
    EXPECT_EQ(f->modalResult(), int(QDialog::Rejected));
    EXPECT_EQ(targetText(pair.idAlias), QStringLiteral("3"));
    // Cancel must not even open an edit on the target, or the user's line would look changed.
    EXPECT_FALSE(target.isEditing());
}

TEST_F(FmTableChooser, SearchLocatesByTheLongestMatchingPrefixOrFiltersByContents)
{
    TfmTable* f = openChooser();
    const auto current = [&] { return f->table.fieldByName(QStringLiteral("name"))->asString(); };
    // No name starts with all three letters, so the search falls back to the longest part that
    // does match, "Ка", and lands on "Какао".
    f->edSearch->setText(QStringLiteral("Каx"));
    f->searchStep();
    EXPECT_EQ(current(), QStringLiteral("Какао"));
    // The longer prefix decides between the two similar names: "чайн" passes over "Чай", which
    // comes first, and the case of the letters does not matter.
    f->edSearch->setText(QStringLiteral("чайн"));
    f->searchStep();
    EXPECT_EQ(current(), QStringLiteral("Чайник"));
    // Walking the grid while the box is not being typed in shows the row's name.
    f->table.first();
    EXPECT_EQ(f->edSearch->text(), QStringLiteral("Чай"));

    // With the toggle down the same box filters by contents: "ча" leaves "Чай" and "Чайник", two
    // of the four rows.
    f->edSearch->setText(QStringLiteral("ча"));
    f->btModalFilter->setChecked(true);
    EXPECT_EQ(f->table.recordCount(), 2);
    f->edSearch->setText(QString());
    // An empty box filters nothing out, so all four rows return while the toggle is still down.
    f->searchStep();
    EXPECT_EQ(f->table.recordCount(), 4);
    f->edSearch->setText(QStringLiteral("КА"));
    f->searchStep();
    EXPECT_EQ(f->table.recordCount(), 1);
    // Releasing the toggle removes the filter even though "КА" is still in the box.
    f->btModalFilter->setChecked(false);
    EXPECT_EQ(f->table.recordCount(), 4);
}

// The CardNew of the goods: records what it was opened with and "saves" the
// new row into the chooser's list, as the record notice of a saved card does.
class NewGoodsCard : public QWidget, public TFmDataSetHost {
public:
    // The form class is registered with a factory that takes no arguments, so the test and the
    // card exchange data through statics. They outlive a test and have to be reset before use.
    static inline QStringList opened;
    static inline TfmTable* chooserList = nullptr;
    NewGoodsCard()
    {
        // A new record's card reads its values from the request, as the card does.
        const QVariantList values = TFmInterface::fmManager()->request().requestValues;
        // The request lists names and values in turn, so the loop steps by two. The bound i + 1
        // drops a last name that has no value.
        for (qsizetype i = 0; i + 1 < values.size(); i += 2)
            given << values[i].toString() + u'=' + values[i + 1].toString();
    }
    TDataSet* findTable(const QString&) override { return nullptr; }

protected:
    // Being shown stands for the whole life of the card: it records what it was given, adds goods
    // 9 to the chooser's list and closes without waiting for a user.
    void showEvent(QShowEvent*) override
    {
        opened << given.join(u';');
        // The name is taken from the last pair given: "name=Сахар " yields "Сахар ", and it is
        // trimmed when stored. The index assumes that at least one pair arrived.
        const QString name = given.value(given.size() - 1).section(u'=', 1);
        chooserList->busy = true;
        chooserList->table.append();
        chooserList->table.fieldByName(QStringLiteral("id"))->setAsInteger(9);
        chooserList->table.fieldByName(QStringLiteral("name"))->setAsString(name.trimmed());
        chooserList->table.post();
        // The cursor is moved off the new row on purpose, so the test can tell that the chooser
        // itself found goods 9 afterwards.
        chooserList->table.first();
        chooserList->busy = false;
        // Closing is left to the event loop, so the window is not closed from inside its own show
        // event.
        QTimer::singleShot(0, this, [this] { close(); });
    }

private:
    QStringList given;
};

TEST_F(FmTableChooser, AnUnknownNameWithACardNewIsOfferedForAddingAndTheChooserStaysOpen)
{
    TfmManager::registerFormClass(QStringLiteral("TNewGoodsCard"), [] { return new NewGoodsCard; });
    TFmInterface cardNew(&owner, QStringLiteral("fiGoodsCardNew"));
    cardNew.FormClass = QStringLiteral("TNewGoodsCard");
    list->CardNew = &cardNew;
    // The list is static and could still hold entries from an earlier run of this test in the same
    // process.
    NewGoodsCard::opened.clear();

    // The add offer depends on the right to create goods. The rights table here is empty, so the
    // test signs in as the administrator and then checks that the New command is enabled.
    AdminScope admin;
    TScriptedPrompt prompt{idCancel, idOk};
    TPromptServiceScope scope(&prompt);
    TfmTable* f = openChooser();
    ASSERT_TRUE(f->mnNewElement->isEnabled());
    NewGoodsCard::chooserList = f;
    // The trailing blank is deliberate: the card is given the text as typed, while the question to
    // the user shows it trimmed.
    f->edSearch->setText(QStringLiteral("Сахар "));
    // Cancel: nothing opens.
    EXPECT_EQ(commandErrorOf([&] { f->acceptChoice(); }), QStringLiteral("<no error>"));
    EXPECT_TRUE(NewGoodsCard::opened.isEmpty());
    EXPECT_EQ(f->modalResult(), 0);
    // OK: the card gets the typed name; the list goes to the new row, and
    // the chooser waits for the user's OK.
    EXPECT_EQ(commandErrorOf([&] { f->acceptChoice(); }), QStringLiteral("<no error>"));
    EXPECT_EQ(NewGoodsCard::opened, QStringList{QStringLiteral("name=Сахар ")});
    EXPECT_FALSE(f->chooser.addingValue);
    EXPECT_EQ(f->modalResult(), 0);
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("id"))->asInteger(), 9);
    // Adding a goods is not yet choosing it, so the target still has its old id until the user
    // presses OK again.
    EXPECT_EQ(targetText(pair.idAlias), QStringLiteral("3"));
    EXPECT_EQ(asked(prompt).value(1), QStringLiteral("Значение \"Сахар\" будет добавлено в таблицу."));

    // The name now matches row 9, so this OK takes the ordinary path and closes the chooser.
    f->acceptChoice();
    EXPECT_EQ(f->modalResult(), int(QDialog::Accepted));
    EXPECT_EQ(targetText(pair.idAlias), QStringLiteral("9"));
    EXPECT_EQ(targetText(pair.nameAlias), QStringLiteral("Сахар"));
    // The registration is made through a static function and is not tied to the fixture, so it has
    // to be taken back by hand.
    TfmManager::unregisterFormClass(QStringLiteral("TNewGoodsCard"));
}

// ---- Commands of an ordinary list ----------------------------------------------------

class FmTableCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        fi = new TFmInterface(&owner, QStringLiteral("fiSales"));
        fi->FormClass = QLatin1String(TfmTable::kFormClass);
        fi->Caption = QStringLiteral("Реализация");
    }
    void TearDown() override
    {
        // The form is destroyed while the manager it was opened through still exists.
        form.reset();
        manager.reset();
    }

    TfmTable* open(std::function<void(TSelection&, TfmTable&)> extra = {})
    {
        // The handler stays on the interface after open() returns, so extra is captured by value;
        // a reference would be left dangling.
        fi->OnFormCreate = [extra](TFmCreateArgs& a) {
            TSelection& sel = *a.sel;
            // The cast is valid because FormClass names TfmTable, so the form being created is of
            // that type.
            auto& f = *static_cast<TfmTable*>(a.fm);
            sel.tableName = QStringLiteral("tbDocSale");
            sel.from = QStringLiteral("tbDocSale Main");
            sel.addCol(QStringLiteral("Main.id"));
            sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            sel.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*"));
            for (const char* alias : {"docNo"}) {
                TCoverColumnSpec spec;
                spec.alias = QLatin1String(alias);
                spec.caption = QStringLiteral("№");
                f.addCoverColumn(spec);
            }
            // The test's additions come after the standard columns, which lets each test add a
            // filter or a column without repeating the selection.
            if (extra)
                extra(sel, f);
        };
        manager->request().requestInterface = fi;
        manager->request().requestModal = false;
        form.reset(TfmTable::create(nullptr));
        form->Timer->stop();
        TfmTable& f = *form;
        f.busy = true;
        f.table.addField(QStringLiteral("id"), TFieldType::Integer);
        f.table.addField(QStringLiteral("isDeleted"), TFieldType::Integer);
        f.table.addField(QStringLiteral("docNo"), TFieldType::String, 20);
        f.table.open();
        // Two rows, "Р-7" and "Р-8", are enough to tell the current row from the first one.
        for (int id : {7, 8}) {
            f.table.append();
            f.table.fieldByName(QStringLiteral("id"))->setAsInteger(id);
            f.table.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
            f.table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Р-%1").arg(id));
            f.table.post();
        }
        f.table.first();
        f.busy = false;
        return form.get();
    }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* fi = nullptr;
    std::unique_ptr<TfmTable> form;
};

TEST_F(FmTableCommands, ThePrintCallbackBindsTheRowAndThePeriodAndLetsTheHandlerStopIt)
{
    TfmTable* f = open([](TSelection&, TfmTable& list) {
        list.addDateIntervalFilter(QStringLiteral("docDate"), QStringLiteral("Период"));
    });
    auto* interval = qobject_cast<TDateInterval*>(f->filterPanel->getFilter(0)->control);
    ASSERT_NE(interval, nullptr);
    interval->SetDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    // Moves to the second row, so the report's ID must be 8; a callback that took the first row
    // would give 7.
    f->table.next();
    int handled = 0;
    fi->OnPrintReport = [&](TFmPrintReportArgs& a) {
        ++handled;
        EXPECT_EQ(a.fm, f);
        EXPECT_FALSE(a.done);
        // The first print is let through and the second is stopped, so one handler covers both
        // outcomes.
        a.done = handled > 1;
    };

    TReport report;
    // Starts as true so that the callback has to reset it; a value left over from the caller must
    // not stop the print.
    bool done = true;
    TfmTable::beforePrintProc(f, report, false, done);
    EXPECT_FALSE(done);
    EXPECT_EQ(report.variableValue(QStringLiteral("ID")).toString(), QStringLiteral("8"));
    EXPECT_EQ(report.variableValue(QStringLiteral("DT_1")).toDate(), QDate(2025, 3, 1));
    EXPECT_EQ(report.variableValue(QStringLiteral("DT_2")).toDate(), QDate(2025, 3, 31));
    // The period text is passed with single quotes around it, unlike the two dates, which are
    // passed as dates.
    EXPECT_EQ(report.variableValue(QStringLiteral("DT_PERIOD")).toString(), u'\'' + interval->text() + u'\'');
    TfmTable::beforePrintProc(f, report, false, done);
    EXPECT_TRUE(done);

    // The callback receives a plain QWidget pointer, so a window of another class has to be
    // refused with an error before it is used as a list.
    QWidget other;
    EXPECT_EQ(commandErrorOf([&] { TfmTable::beforePrintProc(&other, report, false, done); }),
              QStringLiteral("fm is not TfmTable (beforePrintProc)."));
}

TEST_F(FmTableCommands, PrintingWithAnUnpostedRowAsksAndCancelStopsThePrint)
{
    TfmTable* f = open();
    fi->OnPrintReport = nullptr;
    f->busy = true;
    f->table.edit();
    f->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Р-X"));
    f->busy = false;
    TScriptedPrompt prompt{idCancel};
    TPromptServiceScope scope(&prompt);
    TReport report;
    bool done = false;
    TfmTable::beforePrintProc(f, report, false, done);
    // Here done means that the print must not go on, so declining to save the changes stops it.
    EXPECT_TRUE(done);
    EXPECT_EQ(asked(prompt), QStringList{QStringLiteral("Изменения будут сохранены.")});
    // Cancel neither posts nor discards the edit; the user returns to the row as it was left.
    EXPECT_TRUE(f->table.isEditing());
    // Without a date-interval filter no period variable is set.
    EXPECT_FALSE(report.hasVariable(QStringLiteral("DT_1")));
}

TEST_F(FmTableCommands, FilteringOpensTheEditorOnTheFocusedColumnsField)
{
    TfmTable* f = open();
    QStringList asked;
    f->EditGridFilter = [&](TdxGridManager& m, const QString& field) {
        EXPECT_EQ(&m, f->gridManager);
        asked << field;
        // False is the editor's answer for a filter that was not changed, so the test only looks
        // at the field it was asked for.
        return false;
    };
    // No column has been focused yet, so the editor must be called with an empty field name rather
    // than not at all.
    f->mnFiltering->trigger();
    const int c = f->grid->columnOf(QStringLiteral("docNo"));
    ASSERT_GE(c, 0);
    // NoUpdate moves the current cell without touching the selection: the command goes by focus,
    // not by selected cells.
    f->grid->selectionModel()->setCurrentIndex(f->grid->model()->index(1, c), QItemSelectionModel::NoUpdate);
    f->mnFiltering->trigger();
    EXPECT_EQ(asked, (QStringList{QString(), QStringLiteral("docNo")}));
}

TEST_F(FmTableCommands, WindowsOfLaterSubsystemsWaitForThemAndUserFieldsLightUpWithTheirEditor)
{
    TfmTable* f = open();
    EXPECT_FALSE(f->mnUserField->isEnabled());
    EXPECT_FALSE(f->mnHistory->isEnabled());
    EXPECT_NE(commandErrorOf([&] { f->userFieldClick(); }), QStringLiteral("<no error>"));

    QStringList seen;
    // The editor is set on the class and not on one form, so it serves lists opened from now on.
    TfmTable::setUserFieldEditor([&](TXmlElement&, TJTable& table, const QString& field) {
        seen << table.fieldByName(QStringLiteral("docNo"))->asString() + u'/' + field;
        return false;
    });
    // The command's state is checked on a newly opened form. Opening it replaces the fixture's
    // form and deletes the first one, so f must not be used after this.
    TfmTable* again = open();
    EXPECT_TRUE(again->mnUserField->isEnabled());
    again->userFieldClick();
    // The editor gets the table on its current row, "Р-7", and an empty field name, since no
    // column is focused.
    EXPECT_EQ(seen, QStringList{QStringLiteral("Р-7/")});
    // The editor captures the local list seen by reference, so it has to be removed before the
    // test returns.
    TfmTable::setUserFieldEditor(nullptr);
}

TEST_F(FmTableCommands, TheSummaryDefinitionLeavesOutMarkedRowsAndNamesTheFocusedField)
{
    TfmTable* f = open();
    const int c = f->grid->columnOf(QStringLiteral("docNo"));
    f->grid->selectionModel()->setCurrentIndex(f->grid->model()->index(0, c), QItemSelectionModel::NoUpdate);
    const TXmlElement def = f->pivotDefinition();
    EXPECT_EQ(def.childText(QStringLiteral("sourceInterface")), QStringLiteral("fiSales"));
    const QString xml = def.toXml();
    // The definition is built from the list's own selection, so the condition that hides rows
    // marked as deleted has to be carried over explicitly.
    EXPECT_TRUE(xml.contains(QStringLiteral("Main.isDeleted = 0"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<yGrouping><fld>docNo</fld></yGrouping>"))) << xml.toStdString();
    // Without a date interval the period is the moment of the command.
    const TPivotPeriod period = f->pivotPeriod();
    // Both ends must come from a single reading of the clock; two readings could differ and make
    // this comparison fail now and then.
    EXPECT_EQ(period.from, period.to);
    EXPECT_TRUE(period.from.isValid());
    // No pivot installed: the command says so.
    SetPivotService(nullptr);
    EXPECT_EQ(commandErrorOf([&] { f->summaryClick(); }), QStringLiteral("Сводная таблица недоступна."));
}

TEST_F(FmTableCommands, EnterWithAModifierOnALookupColumnAsksForItsChooser)
{
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    // A lookup whose directory this build lacks: its chooser says so.
    TfmTable* f = open([](TSelection&, TfmTable& list) {
        TCoverColumnSpec spec;
        spec.alias = QStringLiteral("isDeleted");
        spec.caption = QStringLiteral("Товар");
        spec.kind = QStringLiteral("Modal");
        list.addCoverColumn(spec);
    });
    int lookup = -1;
    // The column is found by its caption because the test needs its position in the layout, which
    // need not be the same as in the grid's model.
    for (int c = 0; c < f->gridLayout().columnCount(); ++c)
        if (f->gridLayout().column(c).caption == QStringLiteral("Товар"))
            lookup = c;
    ASSERT_GE(lookup, 0);
    // Takes a layout position and converts it to the model's column before moving the focus;
    // passing the layout number straight through could focus another column.
    const auto focus = [&](int layoutColumn) {
        f->grid->selectionModel()->setCurrentIndex(f->grid->model()->index(0, f->grid->modelColumnOf(layoutColumn)),
                                                   QItemSelectionModel::NoUpdate);
    };
    focus(lookup);
    f->typedText = QStringLiteral("ч");
    // Each of the three modifiers must make the key open the chooser, and true means that the grid
    // must not handle the key as well.
    for (Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier})
        EXPECT_TRUE(f->gridKey(Qt::Key_Return, modifier));
    // Qt reports Enter on the number pad with KeypadModifier set, so that flag has to be tolerated
    // next to the real modifier.
    EXPECT_TRUE(f->gridKey(Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier));
    EXPECT_TRUE(f->typedText.isEmpty());
    // Three modifiers with Return and one Enter from the number pad make four requests, each
    // answered with its own message.
    ASSERT_EQ(prompt.questions().size(), 4);
    EXPECT_EQ(prompt.questions()[0].text, TAvailability::notImplementedTip());

    // A plain column leaves the key to the grid.
    for (int c = 0; c < f->gridLayout().columnCount(); ++c)
        if (f->gridLayout().column(c).caption == QStringLiteral("№"))
            focus(c);
    // False hands the key back to the grid, and the question count stays at four because no
    // chooser was asked for.
    EXPECT_FALSE(f->gridKey(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(prompt.questions().size(), 4);
}

TEST_F(FmTableCommands, AGridButtonOtherThanALookupsChooserGoesToTheInterface)
{
    TfmTable* f = open([](TSelection&, TfmTable& list) {
        TCoverColumnSpec spec;
        spec.alias = QStringLiteral("isDeleted");
        spec.caption = QStringLiteral("Кнопка");
        spec.kind = QStringLiteral("Button");
        list.addCoverColumn(spec);
    });
    std::vector<std::pair<QString, int>> seen;
    // The handler is set after the form is open, which works because the form looks it up on the
    // interface at the time of the click.
    fi->OnButtonColumnClick = [&](TFmButtonColumnArgs& a) {
        EXPECT_EQ(a.fm, f);
        EXPECT_EQ(a.table, &f->table);
        seen.emplace_back(a.fieldName, a.absoluteIndex);
    };
    f->typedText = QStringLiteral("x");
    int button = -1;
    for (int c = 0; c < f->gridLayout().columnCount(); ++c)
        if (f->gridLayout().column(c).caption == QStringLiteral("Кнопка"))
            button = c;
    ASSERT_GE(button, 0);
    // The row number 2 is passed on as absoluteIndex, and the handler gets the column's field name
    // instead of its layout position.
    f->gridButtonClick(button, 2);
    EXPECT_TRUE(f->typedText.isEmpty());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, QStringLiteral("isDeleted"));
    EXPECT_EQ(seen[0].second, 2);
    // A column that is not there does nothing, and still forgets the text.
    f->typedText = QStringLiteral("y");
    f->gridButtonClick(-1, 0);
    EXPECT_TRUE(f->typedText.isEmpty());
}

} // namespace

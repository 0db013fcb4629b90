/*
 * Checks how a user's rights are decided: rights rows held in memory go in, and the outcome is
 * either silence or the text of the error raised. A validator is given a rights table and a login,
 * then told what to check by forInterface, forPost or forAction, the last such call replacing the
 * one before; check() reads the table only when it runs. Further tests cover clones, which must
 * keep their prepared check while the original changes, and the list of registered forms that
 * updateForms walks. The in-memory table is tested last, on its own.
 */
#include "core/connection/AccessValidator.h"

#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zx;

namespace {

// Compared whole with the message of each refused check, so a new wording in the validator has to
// be repeated here.
const QString kDenied = QStringLiteral("Привилегии пользователя не позволяют выполнить операцию.");

// Stands in for an interface with a name chosen by the test. The template pointer is kept, not
// owned, so the template has to live as long as the copy that refers to it.
struct FakeInterface : TRightsDescriptor {
    explicit FakeInterface(QString n, const TRightsDescriptor* t = nullptr) : name(std::move(n)), tmpl(t) {}
    QString interfaceName() const override { return name; }
    const TRightsDescriptor* rightsTemplate() const override { return tmpl; }
    QString name;
    const TRightsDescriptor* tmpl;
};

// Rights rows list this interface as DocSale, without the leading fi, and the cases below depend
// on that difference. The clone test also compares the object's address.
const FakeInterface fiDocSale(QStringLiteral("fiDocSale"));
// A copy made for one modal choice carries a name of its own.
const FakeInterface fiDocSaleTemp(QStringLiteral("fiDocSale_tmp1"), &fiDocSale);

// The four numbers follow the order view, insert, edit, delete: row(3, "DocSale", 0, 0, 1, 0)
// grants editing and nothing else.
TRightsRow row(int type, const char* name, int view, int ins, int edit, int del)
{
    return TRightsRow{type, QString::fromUtf8(name), view, ins, edit, del};
}

// Outcome of a check: empty when allowed, else the message raised.
QString outcome(TCustomAccessValidator& v)
{
    // An exception of another type is not caught here and fails the test, so a crash of that kind
    // cannot pass for a refusal.
    try {
        v.check();
        return {};
    } catch (const Error& e) {
        return e.message();
    }
}

// One row of the table-driven check. prepare runs after the rights table and login are set, and
// allowed = false demands the standard refusal text, not just some error.
struct CheckCase {
    const char* what;
    const char* login;
    std::vector<TRightsRow> rows;
    std::function<void(TAccessValidator&)> prepare;
    bool allowed;
};

// Every row an ordinary user could be granted, except the data call.
std::vector<TRightsRow> everythingButCsdCall()
{
    // The CSD_CALL row here is a near miss: it has type 1, while an action is looked up under type
    // 4, so even four granted flags must not open it.
    return {row(3, "DocSale", 1, 1, 1, 1), row(3, "Goods", 1, 1, 1, 1),
            row(1, "CSD_CALL", 1, 1, 1, 1), row(4, "CONFIG_SMS", 1, 1, 1, 1)};
}

const std::vector<CheckCase>& checkCases()
{
    // Posting picks its right from the key. A positive number, also as the text "17", means an
    // existing record and needs canEdit; -3, 0, null, empty and "abc" mean a new one and need
    // canInsert. Several cases grant every right but the needed one, so reading the wrong column
    // shows up as a wrong outcome.
    static const std::vector<CheckCase> cases = {
        {"ADMIN passes with an empty rights table", "ADMIN", {},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit); }, true},
        {"admin passes an action with an empty rights table", "Admin", {},
         [](auto& v) { v.forAction(QStringLiteral("CSD_CALL")); }, true},
        {"edit allowed by (3, DocSale) canEdit=1", "ivanov", {row(3, "DocSale", 0, 0, 1, 0)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit); }, true},
        {"row name compared without regard to case", "ivanov", {row(3, "docsale", 0, 0, 1, 0)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit); }, true},
        {"edit denied by canEdit=0", "ivanov", {row(3, "DocSale", 1, 1, 0, 1)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit); }, false},
        {"edit denied without a row", "ivanov", {row(3, "DocSaleReturn", 1, 1, 1, 1)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit); }, false},
        {"a row of another object type does not count", "ivanov", {row(4, "DocSale", 1, 1, 1, 1)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit); }, false},
        {"view reads canView", "ivanov", {row(3, "DocSale", 1, 0, 0, 0)},
         [](auto& v) { v.forInterface(&fiDocSale, opView); }, true},
        {"delete reads canDelete", "ivanov", {row(3, "DocSale", 1, 1, 1, 0)},
         [](auto& v) { v.forInterface(&fiDocSale, opDelete); }, false},
        {"post of key 17 checks canEdit (granted)", "ivanov", {row(3, "DocSale", 0, 0, 1, 0)},
         [](auto& v) { v.forPost(&fiDocSale, TJValue(17)); }, true},
        {"post of key 17 checks canEdit (insert alone is not enough)", "ivanov",
         {row(3, "DocSale", 1, 1, 0, 1)}, [](auto& v) { v.forPost(&fiDocSale, TJValue(17)); }, false},
        {"post of key -3 checks canInsert (granted)", "ivanov", {row(3, "DocSale", 0, 1, 0, 0)},
         [](auto& v) { v.forPost(&fiDocSale, TJValue(-3)); }, true},
        {"post of key -3 checks canInsert (edit alone is not enough)", "ivanov",
         {row(3, "DocSale", 1, 0, 1, 1)}, [](auto& v) { v.forPost(&fiDocSale, TJValue(-3)); }, false},
        {"post of an empty key checks canInsert", "ivanov", {row(3, "DocSale", 1, 0, 1, 1)},
         [](auto& v) { v.forPost(&fiDocSale, QString()); }, false},
        {"post of a null key checks canInsert", "ivanov", {row(3, "DocSale", 0, 1, 0, 0)},
         [](auto& v) { v.forPost(&fiDocSale, TJValue()); }, true},
        {"post of a text key \"17\" checks canEdit", "ivanov", {row(3, "DocSale", 0, 1, 0, 0)},
         [](auto& v) { v.forPost(&fiDocSale, QStringLiteral("17")); }, false},
        {"post of key 0 checks canInsert", "ivanov", {row(3, "DocSale", 0, 1, 0, 0)},
         [](auto& v) { v.forPost(&fiDocSale, QStringLiteral("0")); }, true},
        {"post of a non-numeric key checks canInsert", "ivanov", {row(3, "DocSale", 0, 1, 0, 0)},
         [](auto& v) { v.forPost(&fiDocSale, TJValue(QStringLiteral("abc"))); }, true},
        {"CSD_CALL denied without its row, whatever else is granted", "ivanov", everythingButCsdCall(),
         [](auto& v) { v.forAction(QStringLiteral("CSD_CALL")); }, false},
        {"CSD_CALL allowed by (4, csd_call) canView=1", "ivanov", {row(4, "csd_call", 1, 0, 0, 0)},
         [](auto& v) { v.forAction(QStringLiteral("CSD_CALL")); }, true},
        {"CSD_CALL denied by canView=0", "ivanov", {row(4, "CSD_CALL", 0, 1, 1, 1)},
         [](auto& v) { v.forAction(QStringLiteral("CSD_CALL")); }, false},
        {"interface then action checks only the action (allowed)", "ivanov",
         {row(4, "CSD_CALL", 1, 0, 0, 0)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit).forAction(QStringLiteral("CSD_CALL")); }, true},
        {"interface then action checks only the action (denied)", "ivanov",
         {row(3, "DocSale", 1, 1, 1, 1)},
         [](auto& v) { v.forInterface(&fiDocSale, opEdit).forAction(QStringLiteral("CSD_CALL")); }, false},
        {"action then interface checks only the interface", "ivanov", {row(3, "DocSale", 1, 1, 1, 1)},
         [](auto& v) { v.forAction(QStringLiteral("CSD_CALL")).forInterface(&fiDocSale, opView); }, true},
        {"neither interface nor action allows", "ivanov", {}, [](auto&) {}, true},
        {"an empty action name allows", "ivanov", {}, [](auto& v) { v.forAction(QString()); }, true},
        {"a temporary copy is checked under its template's name", "ivanov",
         {row(3, "DocSale", 1, 0, 0, 0)}, [](auto& v) { v.forInterface(&fiDocSaleTemp, opView); }, true},
        {"a temporary copy's own name grants nothing", "ivanov", {row(3, "DocSale_tmp1", 1, 1, 1, 1)},
         [](auto& v) { v.forInterface(&fiDocSaleTemp, opView); }, false},
    };
    return cases;
}

TEST(AccessValidatorCheck, CasesTable)
{
    // A new table and validator are built for each case, so nothing prepared by one case can leak
    // into the next.
    for (const CheckCase& c : checkCases()) {
        SCOPED_TRACE(c.what);
        // Declared before the validator, which receives its address, so the table is destroyed
        // after it.
        TMemoryRightsTable table(c.rows);
        TAccessValidator v;
        v.setTbAccess(&table);
        v.setLogin(QString::fromUtf8(c.login));
        c.prepare(v);
        EXPECT_EQ(outcome(v), c.allowed ? QString() : kDenied);
    }
}

TEST(AccessValidatorCheck, MissingRightsTableFailsEvenForAdmin)
{
    // All three logins get the same error, so the missing table is noticed before the
    // administrator's shortcut applies. An empty table is a different matter: the cases above let
    // ADMIN through with one.
    for (const char* login : {"admin", "ivanov", ""}) {
        SCOPED_TRACE(login);
        TAccessValidator v;
        v.setLogin(QString::fromUtf8(login));
        v.forInterface(&fiDocSale, opView);
        EXPECT_EQ(outcome(v), QStringLiteral("Property \"tbAccess\" is not defined (TAccessValidator.check)."));
    }
}

TEST(AccessValidatorCheck, ReadsTheRowsCurrentAtCheckTime)
{
    TMemoryRightsTable table;
    TAccessValidator v;
    v.setTbAccess(&table);
    v.setLogin(QStringLiteral("ivanov"));
    v.forInterface(&fiDocSale, opView);
    EXPECT_EQ(outcome(v), kDenied);
    // The row goes into the table the validator already points to. The next check sees it without
    // a new forInterface or setTbAccess, which would fail if rights were cached at preparation.
    table.addRow(row(3, "DocSale", 1, 0, 0, 0));
    EXPECT_EQ(outcome(v), QString());
}

TEST(AccessValidatorFieldName, OperationsAndUnknown)
{
    TAccessValidator v;
    const char* names[] = {"canView", "canInsert", "canEdit", "canDelete"};
    // The operation number is the index into names: 0 reads canView and 2 reads canEdit.
    // Renumbering the operations would break this match.
    for (int op = 0; op < 4; ++op) {
        v.forInterface(&fiDocSale, uint8_t(op));
        EXPECT_EQ(v.getFieldName(), QString::fromLatin1(names[op]));
    }
    v.forInterface(&fiDocSale, 7);
    try {
        v.getFieldName();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown operation 7(TAccessValidator.getFieldName)."));
    }
    // A user's check with such an operation reports it rather than deny or allow.
    TMemoryRightsTable table({row(3, "DocSale", 1, 1, 1, 1)});
    v.setTbAccess(&table);
    v.setLogin(QStringLiteral("ivanov"));
    // The row is found and grants all four rights, so the error comes from the operation number 7
    // and not from a missing right.
    EXPECT_EQ(outcome(v), QStringLiteral("Unknown operation 7(TAccessValidator.getFieldName)."));
}

TEST(AccessValidatorClone, KeepsThePreparedCheckAgainstLaterChanges)
{
    // Grants view and edit but not insert or delete; the edit check prepared below passes because
    // of the third flag.
    TMemoryRightsTable userRights({row(3, "DocSale", 1, 0, 1, 0)});
    TMemoryRightsTable noRights;
    TAccessValidator v;
    v.setTbAccess(&userRights);
    v.setLogin(QStringLiteral("ivanov"));
    v.forInterface(&fiDocSale, opEdit);

    // clone() hands back the base type and ownership with it. The cast is needed to read the
    // prepared state, and the assertion after it stops the test before a null pointer is used.
    std::unique_ptr<TCustomAccessValidator> copy = v.clone();
    auto* typed = dynamic_cast<TAccessValidator*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->descriptor(), &fiDocSale);
    EXPECT_EQ(typed->operation(), opEdit);
    EXPECT_TRUE(typed->actionName().isEmpty());
    EXPECT_EQ(typed->tbAccess(), &userRights);
    EXPECT_EQ(typed->login(), QStringLiteral("ivanov"));

    // What a handshake's own requests may do to the shared checker meanwhile.
    v.forAction(QStringLiteral("CSD_CALL"));
    v.setTbAccess(&noRights);
    v.setLogin(QStringLiteral("petrov"));
    // The original now checks an action for petrov against an empty table and refuses. The copy
    // still checks editing for ivanov against userRights and allows, so the two share no settings.
    EXPECT_EQ(outcome(v), kDenied);
    EXPECT_EQ(outcome(*copy), QString());

    // And the other way round: a clone of a denying check stays denying.
    std::unique_ptr<TCustomAccessValidator> denying = v.clone();
    // Changing the login after cloning frees the original only; the clone goes on checking as
    // petrov.
    v.setLogin(QStringLiteral("admin"));
    EXPECT_EQ(outcome(v), QString());
    EXPECT_EQ(outcome(*denying), kDenied);
}

TEST(AccessValidatorClone, DoesNotTakeTheFormList)
{
    struct Form : TRightsForm {
        TRightsFormKind rightsFormKind() const override { return TRightsFormKind::Card; }
        QString rightsClassName() const override { return QStringLiteral("TfmCard"); }
        void updateRights() override {}
    } form;
    TAccessValidator v;
    v.addForm(&form);
    auto copy = v.clone();
    // Forms are registered by raw pointer. Had the clone taken the list, removing a form from the
    // original would leave the clone pointing at it.
    EXPECT_TRUE(static_cast<TAccessValidator&>(*copy).forms().isEmpty());
}

// ---------------------------------------------------------------------------

class AccessValidatorForms : public ::testing::Test {
protected:
    // Records its class name in the fixture's log before running the callback, so a form that
    // unregisters itself during its update still appears in the log.
    struct Form : TRightsForm {
        Form(AccessValidatorForms* t, TRightsFormKind k, QString c) : test(t), kind(k), cls(std::move(c)) {}
        TRightsFormKind rightsFormKind() const override { return kind; }
        QString rightsClassName() const override { return cls; }
        void updateRights() override
        {
            test->log << cls;
            if (onUpdate)
                onUpdate();
        }
        AccessValidatorForms* test;
        TRightsFormKind kind;
        QString cls;
        std::function<void()> onUpdate;
    };

    TAccessValidator v;
    QStringList log;
    // The forms only store the fixture pointer while the fixture is being built; it is first used
    // when updateForms runs.
    Form table{this, TRightsFormKind::Table, QStringLiteral("TfmTable")};
    Form card{this, TRightsFormKind::Card, QStringLiteral("TfmCard")};
    Form picture{this, TRightsFormKind::PictureCard, QStringLiteral("TfmPictureCard")};
    Form workspace{this, TRightsFormKind::Workspace, QStringLiteral("TfmSQLHistory")};
    Form other{this, TRightsFormKind::Unknown, QStringLiteral("TfmAbout")};
};

TEST_F(AccessValidatorForms, UpdatesInRegistrationOrder)
{
    v.addForm(&card);
    v.addForm(&workspace);
    v.addForm(&table);
    v.addForm(&picture);
    v.addForm(&card); // registered once
    v.removeForm(&workspace);
    v.updateForms();
    // The second addForm of the card neither adds an entry nor moves it: the card keeps its first
    // place. The removed workspace form is not called.
    EXPECT_EQ(log, QStringList({"TfmCard", "TfmTable", "TfmPictureCard"}));
}

TEST_F(AccessValidatorForms, UnknownFormTypeFailsAfterTheFormsBeforeIt)
{
    v.addForm(&table);
    // Registering a form of unknown kind succeeds; the error comes only when updateForms reaches
    // it.
    v.addForm(&other);
    v.addForm(&card);
    try {
        v.updateForms();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown form type \"TfmAbout\" (TAccessValidator.updateForms)."));
    }
    // The table form was updated before the error, and the card behind the unknown form was not
    // reached: the walk stops there and undoes nothing.
    EXPECT_EQ(log, QStringList({"TfmTable"}));
}

TEST_F(AccessValidatorForms, FormsClosingDuringUpdateAreSkipped)
{
    // A card that loses its rights closes itself and the picture card opened from it.
    v.addForm(&table);
    v.addForm(&card);
    v.addForm(&picture);
    v.addForm(&workspace);
    // Shrinks the list while updateForms is walking it. A plain index loop would go wrong: after
    // index 1 the list holds only table and workspace, so index 2 is past the end and the
    // workspace form would be missed.
    card.onUpdate = [this] {
        v.removeForm(&card);
        v.removeForm(&picture);
    };
    v.updateForms();
    EXPECT_EQ(log, QStringList({"TfmTable", "TfmCard", "TfmSQLHistory"}));
    EXPECT_EQ(v.forms(), QList<TRightsForm*>({&table, &workspace}));
}

TEST(AccessValidatorGlobal, OneCheckerPerProcess)
{
    EXPECT_EQ(&accessValidator(), &accessValidator());
}

TEST(MemoryRightsTable, ReadsTheLocatedRow)
{
    TMemoryRightsTable t({row(3, "Goods", 1, 0, 0, 0), row(3, "DocSale", 0, 1, 0, 1)});
    // Before a row has been located there is nothing to read, and that raises an error rather than
    // returning 0, which would look like a refused right.
    EXPECT_THROW(t.rightValue(QStringLiteral("canView")), Error);
    ASSERT_TRUE(t.locateRight(3, QStringLiteral("DOCSALE")));
    // The 0 proves that the second row was located, since the Goods row has 1 in this column.
    EXPECT_EQ(t.rightValue(QStringLiteral("canView")), 0);
    EXPECT_EQ(t.rightValue(QStringLiteral("canInsert")), 1);
    EXPECT_EQ(t.rightValue(QStringLiteral("canDelete")), 1);
    // A column that does not exist is an error too, so a misspelt right is not mistaken for a
    // refused one.
    EXPECT_THROW(t.rightValue(QStringLiteral("canPrint")), Error);
    EXPECT_FALSE(t.locateRight(4, QStringLiteral("DocSale")));
}

} // namespace

/*
 * Checks that a form's commands follow the access rights of its interface, and that commands bound
 * to windows follow what is registered. The fixture feeds rows to an in-memory table that the
 * validator reads; a form's TFormRights registers with that validator, which calls the form back
 * to set its actions again whenever updateForms runs. Requests use the same validator, set up for
 * one operation at a time and then cloned for the check. The final test needs no rights at all: it
 * registers and unregisters window classes and refreshes the menus.
 */
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/fmManager.h"

#include "core/text/Error.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zx;

namespace {

// A list form's commands as its rights govern them.
struct FakeListForm {
    FakeListForm(TFmInterface* fi, TAccessValidator& validator)
        : rights(fi, TRightsFormKind::Table, "TfmTable", [this] { updateRights(); }, validator)
    {
        // Registered in the constructor's body, when every member exists, because updateRights
        // touches the actions, the counter and rights itself.
        rights.registerForm();
    }
    void updateRights()
    {
        ++updates;
        mnNewElement.setEnabled(rights.allowed(opInsert));
        mnApply.setEnabled(rights.allowed(opEdit));
        mnDelete.setEnabled(rights.allowed(opDelete));
    }
    QAction mnNewElement{"Новый элемент"};
    QAction mnApply{"Применить"};
    QAction mnDelete{"Удалить"};
    int updates = 0;
    // Declared last so that it is destroyed first: the form leaves the validator while the actions
    // its callback uses still exist.
    TFormRights rights;
};

class FormRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        validator.setTbAccess(&table);
        validator.setLogin("ivanov");
        // The Goods row answers for fiGoods. Its flags 1, 1, 0, 0 permit viewing and inserting but
        // neither editing nor deleting. CSD_CALL has only the first flag set, which is enough for
        // an action.
        table.setRows({{3, "Goods", 1, 1, 0, 0}, {4, "CSD_CALL", 1, 0, 0, 0}});
    }
    static QString refusal() { return "Привилегии пользователя не позволяют выполнить операцию."; }

    QObject owner;
    // Declared after owner, so it is destroyed first and detaches itself; in the opposite order
    // owner would try to delete a child that is not on the heap.
    TFmInterface fiGoods{&owner, "fiGoods"};
    TMemoryRightsTable table;
    // Keeps a pointer to table, which is therefore declared before it.
    TAccessValidator validator;
};

TEST_F(FormRights, AFormAppliesItsRightsAndFollowsTheirChanges)
{
    FakeListForm form(&fiGoods, validator);
    EXPECT_TRUE(form.rights.isRegistered());
    EXPECT_EQ(validator.forms(), QList<TRightsForm*>{&form.rights});
    // By the end of construction the rights have been applied once, without a separate call to
    // updateForms.
    EXPECT_EQ(form.updates, 1);
    EXPECT_TRUE(form.mnNewElement.isEnabled());
    EXPECT_FALSE(form.mnApply.isEnabled());
    EXPECT_FALSE(form.mnDelete.isEnabled());

    // New rights rows arrived with a new data version.
    table.setRows({{3, "Goods", 1, 0, 1, 1}});
    validator.updateForms();
    EXPECT_EQ(form.updates, 2);
    EXPECT_FALSE(form.mnNewElement.isEnabled());
    EXPECT_TRUE(form.mnApply.isEnabled());
    EXPECT_TRUE(form.mnDelete.isEnabled());
}

TEST_F(FormRights, AFormThatGoesLeavesTheChecker)
{
    {
        FakeListForm form(&fiGoods, validator);
        FakeListForm other(&fiGoods, validator);
        EXPECT_EQ(validator.forms().size(), 2);
    }
    EXPECT_TRUE(validator.forms().isEmpty());
    // A form still registered here would be called back after its destruction.
    validator.updateForms();
}

TEST_F(FormRights, RequestsCarryTheCheckOfTheirOperation)
{
    FakeListForm form(&fiGoods, validator);
    struct Case {
        const char* name;
        // Called inside the loop and not while the table is built: all four requests return the
        // same validator, so preparing them together would leave only the last operation's column
        // set.
        std::function<TAccessValidator&()> prepare;
        QString column;
        bool allowed;
    };
    // The record's key decides the column for a post: "-1" asks for canInsert, which the Goods row
    // grants, while "17" asks for canEdit, which it denies.
    const Case cases[] = {
        {"load", [&]() -> TAccessValidator& { return form.rights.forLoad(); }, "canView", true},
        {"post of a new record", [&]() -> TAccessValidator& { return form.rights.forPost("-1"); }, "canInsert", true},
        {"post of a saved record", [&]() -> TAccessValidator& { return form.rights.forPost("17"); }, "canEdit", false},
        {"delete", [&]() -> TAccessValidator& { return form.rights.forDelete(); }, "canDelete", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAccessValidator& v = c.prepare();
        EXPECT_EQ(&v, &validator);
        EXPECT_EQ(v.getFieldName(), c.column);
        EXPECT_EQ(v.descriptor(), &fiGoods);
        // The batch runs a clone's check.
        const std::unique_ptr<TCustomAccessValidator> clone = v.clone();
        if (c.allowed) {
            EXPECT_NO_THROW(clone->check());
        } else {
            // Caught by hand because the message is compared too; ADD_FAILURE reports a check that
            // passes when it should refuse.
            try {
                clone->check();
                ADD_FAILURE();
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), refusal());
            }
        }
    }
    EXPECT_NO_THROW(form.rights.forAction("CSD_CALL").check());
    // CONFIG_SMS has no row in the table, and a missing row means refusal.
    EXPECT_THROW(form.rights.forAction("CONFIG_SMS").check(), Error);
    EXPECT_TRUE(form.rights.actionAllowed("CSD_CALL"));
    EXPECT_FALSE(form.rights.actionAllowed("CONFIG_SMS"));
    EXPECT_THROW(form.rights.check(opDelete), Error);
}

TEST_F(FormRights, AChooserCopyHasTheRightsOfItsInterface)
{
    TFmInterface copy;
    copy.copyFrom(fiGoods);
    // The template ties the copy to fiGoods, so the Goods row is expected to govern it: inserting
    // is allowed, deleting is not.
    copy.setTemplateInterface(&fiGoods);
    copy.setObjectName(fiGoods.chooserName(QString(), "goods_name"));
    FakeListForm form(&copy, validator);
    EXPECT_TRUE(form.mnNewElement.isEnabled());
    EXPECT_FALSE(form.mnDelete.isEnabled());
}

TEST_F(FormRights, AdminMayDoEverythingAndAFormWithoutInterfaceNothing)
{
    // Set before the form is built, since construction already applies the rights. Deletion is
    // then allowed despite the 0 in the row, and CONFIG_SMS despite having no row.
    validator.setLogin("ADMIN");
    FakeListForm form(&fiGoods, validator);
    EXPECT_TRUE(form.mnDelete.isEnabled());
    EXPECT_TRUE(form.rights.actionAllowed("CONFIG_SMS"));

    auto* gone = new TFmInterface(&owner, "fiGone");
    FakeListForm orphan(gone, validator);
    // Deleted after the form took it, so the rights have to notice that their interface has gone.
    // Even the ADMIN login does not help the orphan.
    delete gone;
    // Without its interface a check would name no object and so pass.
    EXPECT_FALSE(orphan.rights.allowed(opView));
    EXPECT_THROW(orphan.rights.forLoad(), Error);
    orphan.updateRights();
    EXPECT_FALSE(orphan.mnNewElement.isEnabled());
}

TEST_F(FormRights, AFormOfUnknownKindIsReported)
{
    TFormRights rights(&fiGoods, TRightsFormKind::Unknown, "TfmAbout", nullptr, validator);
    // Registration accepts the unknown kind; the error comes only when the validator goes through
    // its forms, and names the class passed above.
    rights.registerForm();
    try {
        validator.updateForms();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unknown form type \"TfmAbout\" (TAccessValidator.updateForms).");
    }
}

// ---- Availability of commands bound to windows

TEST(AvailabilityBinding, CommandsFollowTheRegistriesOnRefresh)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget mainWindow;
    QMenu menu(&mainWindow);
    mainWindow.addAction(menu.menuAction());
    QAction* history = menu.addAction("История изменений");
    QAction* pivot = menu.addAction("Сводная таблица");
    QAction* plain = menu.addAction("Выход");
    // Binding takes effect at once: nothing is registered under either name yet, so both commands
    // go grey, while the unbound one is left alone.
    TAvailability::bindInterface(history, "fiRecordHistory");
    TAvailability::bindDialog(pivot, "TfmPivot");
    EXPECT_FALSE(history->isEnabled());
    EXPECT_EQ(history->toolTip(), TAvailability::notImplementedTip());
    EXPECT_FALSE(pivot->isEnabled());
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_TRUE(TAvailability::available(plain));

    // The subsystems land: the menus light up without an edit.
    QObject owner;
    auto* fi = new TFmInterface(&owner, "fiRecordHistory");
    fi->FormClass = "TfmRecordHistory";
    TfmManager::registerFormClass("TfmRecordHistory", [] { return new QWidget; });
    TAvailability::registerDialog("TfmPivot");
    // Registering alone is not relied on to change the actions. This refresh starts from the
    // window and the later one from the menu itself, and both reach the bound commands.
    TAvailability::refresh(&mainWindow);
    EXPECT_TRUE(history->isEnabled());
    EXPECT_NE(history->toolTip(), TAvailability::notImplementedTip());
    EXPECT_TRUE(pivot->isEnabled());

    // The interface object still exists, so losing its form class is enough to disable the
    // command. Both registries are static, and removing the entries also keeps them out of other
    // tests.
    TfmManager::unregisterFormClass("TfmRecordHistory");
    TAvailability::unregisterDialog("TfmPivot");
    TAvailability::refresh(&menu);
    EXPECT_FALSE(history->isEnabled());
    EXPECT_FALSE(pivot->isEnabled());
    EXPECT_TRUE(plain->isEnabled());
}

} // namespace

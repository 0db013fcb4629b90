// Payment-module templates on zx-server: the table both sides share, the
// template list and card, the proposal of the loader, and a terminal's
// parameters carried through a template into another terminal. The demo's
// templates: 1 built in, 2 the Kikko Max default, 3 a Food Box template (no
// default, Unicum), 4 the Bianchi default, 5 a deleted Talento default. The
// suite adds 6, a second Kikko Max default with a higher id.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "fleet/payment/PMParamsInterfaces.h"
#include "fleet/payment/fmPMParamsDialog.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(PMParamsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString pmeQ(const char* s)
{
    return QString::fromUtf8(s);
}

// The columns of a table beginning with "pm_", upper case, in order.
QStringList pmeColumns(TJTransport& connection, const char* table)
{
    TJTable t;
    t.JClient = &connection;
    t.SQL = {QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = '")
             + QLatin1String(table) + QStringLiteral("' and rdb$field_name starting with 'PM_' order by 1")};
    t.selectFromDB(30);
    QStringList names;
    for (t.first(); !t.eof(); t.next())
        names << t.field(0)->asString();
    return names;
}

} // namespace

class PMParamsEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite()
    {
        startServer({QStringLiteral("insert into tbPMParams (id, name, vmModel_id, vmModel_default, pm_mps) values "
                                    "(6, 'Kikko Max: второй', 5, 1, 255)")});
    }

protected:
    // The template the loader proposes for the machine.
    int proposed(int vmId, QString* name = nullptr)
    {
        TfmPMParamsDialog d(&admin);
        d.vmId = vmId;
        d.proposeTemplate();
        if (name)
            *name = d.edTemplate->text();
        return d.templateId;
    }
};

TEST_F(PMParamsEndToEnd, TerminalAndTemplateHoldTheSameParametersButTheServersThree)
{
    QStringList terminal = pmeColumns(admin, "TBTERMINAL");
    for (const char* own : {"PM_VM_ID", "PM_SETTINGS_VERSION", "PM_REC_VERSION"})
        EXPECT_EQ(terminal.removeAll(QLatin1String(own)), 1) << own;
    EXPECT_EQ(terminal, pmeColumns(admin, "TBPMPARAMS"));
    EXPECT_GE(terminal.size(), 70);
}

TEST_F(PMParamsEndToEnd, TheProposalTakesModelThenManufacturerAndNeverADeletedTemplate)
{
    struct Case {
        int vm;
        int templ;
        const char* why;
    } cases[] = {
        {31, 2, "Kikko Max: its default, the lower of two"},
        {32, 3, "Food Box: the model's only template"},
        {35, 4, "Talento: its default is deleted, Bianchi's default"},
        {37, 4, "BVM 972: no template of the model, Bianchi's default"},
        {39, 3, "Nova Combo: any template of Unicum"},
        {41, 0, "a machine without model"},
        {0, 0, "no machine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QString name;
        EXPECT_EQ(proposed(c.vm, &name), c.templ);
        if (c.templ == 2)
            EXPECT_EQ(name, pmeQ("Kikko Max: монеты и купюры"));
        if (c.templ == 0)
            EXPECT_TRUE(name.isEmpty());
    }
}

TEST_F(PMParamsEndToEnd, TheLoaderRefusesWithoutATemplateAndNamesOneThatIsGone)
{
    TDataSet target;
    target.addField(QStringLiteral("pm_mps"), TFieldType::Integer);
    target.open();
    target.append();
    target.post();
    TfmPMParamsDialog d(&admin);
    d.target = &target;
    EXPECT_EQ(errorOf([&] { d.btOkClick(); }), pmeQ("Выберите шаблон параметров."));
    d.templateId = 999;
    d.edTemplate->setText(pmeQ("Старый шаблон"));
    EXPECT_EQ(errorOf([&] { d.btOkClick(); }), pmeQ("Шаблон \"Старый шаблон\" не найден."));
    EXPECT_EQ(d.result(), 0);
    EXPECT_FALSE(target.isEditing());
}

TEST_F(PMParamsEndToEnd, TheMenuOpensTheListAndABuiltInTemplateOpensReadOnly)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnPMParams"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiPMParams"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), pmeQ("Шаблоны параметров платёжных модулей"));
    EXPECT_GE(list->table.recordCount(), 5);

    TfmCard* builtIn = openCard("fiPMParamsCard", QStringLiteral("1"));
    ASSERT_TRUE(builtIn);
    EXPECT_TRUE(builtIn->cardEdit->inspectorModel()->isReadOnly());
    EXPECT_EQ(CellText(builtIn->table, "pm_mps_descr"), pmeQ("Автоматически"));
    EXPECT_EQ(CellText(builtIn->table, "pm_mdb_actMask_descr"), pmeQ("Монетоприёмник, Купюроприёмник"));
    builtIn->close();

    TfmCard* bianchi = openCard("fiPMParamsCard", QStringLiteral("4"));
    ASSERT_TRUE(bianchi);
    TInspectorModel& rows = *bianchi->cardEdit->inspectorModel();
    EXPECT_FALSE(rows.isReadOnly());
    EXPECT_EQ(CellText(bianchi->table, "pm_RECLStr_"), QStringLiteral("03FF"));
    EXPECT_EQ(CellText(bianchi->table, "pm_creditHoldPeriodDescr"), pmeQ("60 сек."));
    // Price holding on, wait mode "Сумма": the amount is editable; change
    // after the sale is locked while change is not paid out automatically.
    EXPECT_FALSE(rows.isRowReadOnly(rows.rowByFieldName(QStringLiteral("pm_mdb_waitValue"))));
    EXPECT_TRUE(rows.isRowReadOnly(rows.rowByFieldName(QStringLiteral("pm_quickChange"))));
    setField(bianchi->table, "pm_mdb_waitMode", TJValue(2));
    EXPECT_TRUE(rows.isRowReadOnly(rows.rowByFieldName(QStringLiteral("pm_mdb_waitValue"))));
    setField(bianchi->table, "pm_autoPayOut", TJValue(1));
    EXPECT_FALSE(rows.isRowReadOnly(rows.rowByFieldName(QStringLiteral("pm_quickChange"))));
    bianchi->table.cancel();
    bianchi->close();

    // A new template lets the module choose its payment systems.
    TfmCard* fresh = openCard("fiPMParamsCard", QString());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(CellText(fresh->table, "pm_mps"), QStringLiteral("255"));
    EXPECT_FALSE(fresh->cardEdit->inspectorModel()->isReadOnly());
    fresh->table.cancel();
    fresh->close();
}

TEST_F(PMParamsEndToEnd, ATerminalsParametersReachAnotherTerminalThroughATemplate)
{
    TfmMain main(context);
    main.show();
    // Terminal 305 (machine 35, Talento Classic) gets a value of its own in
    // every parameter; 302 serves machine 40 of the same model and has its
    // own GPIO port and cash register.
    TJTable columns;
    columns.JClient = &admin;
    columns.SQL = {QStringLiteral(
        "select trim(rf.rdb$field_name), f.rdb$field_type, coalesce(f.rdb$field_scale, 0) from rdb$relation_fields rf "
        "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = 'TBTERMINAL' and "
        "rf.rdb$field_name starting with 'PM_' order by rf.rdb$field_position")};
    columns.selectFromDB(30);
    QStringList sets;
    int n = 2;
    for (columns.first(); !columns.eof(); columns.next(), ++n) {
        const QString name = columns.field(0)->asString();
        if (name == QLatin1String("PM_VM_ID") || name == QLatin1String("PM_SETTINGS_VERSION")
            || name == QLatin1String("PM_REC_VERSION"))
            continue;
        if (name == QLatin1String("PM_CARDREADERMODEL_ID"))
            sets << name + QStringLiteral(" = 2");
        else if (columns.field(1)->asInteger() == 37)
            sets << name + QStringLiteral(" = 'v") + QString::number(n) + QLatin1Char('\'');
        else
            sets << name + QStringLiteral(" = ") + QString::number(n);
    }
    exec(QStringLiteral("update tbTerminal set ") + sets.join(QStringLiteral(", "))
         + QStringLiteral(", bianchi_control_gpio_no = 5, cashRegisterType = 2, auditType = 1, combVMSType = 10, "
                          "comboAuditVMLock = 1, cardProject_id = 2 where id = 305"));
    exec(QStringLiteral("update tbTerminal set bianchi_control_gpio_no = 1, cashRegisterType = 1, pm_vm_id = 40, "
                        "auditType = 0, cardProject_id = null where id = 302"));

    // "Создать шаблон параметров..." on the unchanged card asks nothing.
    TfmCard* a = openCard("fiTerminalCard", QStringLiteral("305"));
    ASSERT_TRUE(a);
    createPmParamsTemplate(*a);
    EXPECT_TRUE(prompt.questions().isEmpty());
    TfmCard* made = loaded(lastForm<TfmCard>(fi("fiPMParamsCard")));
    ASSERT_TRUE(made);
    EXPECT_EQ(CellText(made->table, "name"), pmeQ("Talento Classic"));
    EXPECT_EQ(CellText(made->table, "vmModel"), pmeQ("Talento Classic"));
    EXPECT_EQ(CellText(made->table, "manufacturer"), pmeQ("Bianchi Vending"));
    EXPECT_EQ(CellText(made->table, "pm_cardReaderModel"), pmeQ("PAX IM30"));
    ASSERT_TRUE(made->apply(true));
    const QString templ = CellText(made->table, "id");
    made->close();
    EXPECT_EQ(value(QStringLiteral("select isEmbedded || ' ' || bianchi_control_gpio_no || ' ' || cashRegisterType "
                                   "from tbPMParams where id = ")
                    + templ),
              QStringLiteral("0 5 2"));

    // Loading into 302: the new template is the one of machine 40's model.
    TfmCard* b = openCard("fiTerminalCard", QStringLiteral("302"));
    ASSERT_TRUE(b);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfmPMParamsDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        shown = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->templateId > 0; }, 5000));
        EXPECT_EQ(QString::number(d->templateId), templ);
        EXPECT_EQ(d->edTemplate->text(), pmeQ("Talento Classic"));
        d->btOkClick();
        if (d->isVisible())
            d->reject();
    });
    loadPmParamsFromTemplate(*b);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(b->table.isEditing());
    EXPECT_EQ(CellText(b->table, "pm_CHGR_Mul"), CellText(a->table, "pm_CHGR_Mul"));
    ASSERT_TRUE(b->apply(true));

    const QString compared = QStringLiteral("select ") + [&] {
        QStringList cols = pmeColumns(admin, "TBTERMINAL");
        for (const char* own : {"PM_VM_ID", "PM_SETTINGS_VERSION", "PM_REC_VERSION"})
            cols.removeAll(QLatin1String(own));
        for (QString& c : cols)
            c = QStringLiteral("coalesce(cast(") + c + QStringLiteral(" as varchar(300)), '-')");
        return cols.join(QStringLiteral(" || '|' || "));
    }() + QStringLiteral(" from tbTerminal where id = ");
    EXPECT_EQ(value(compared + QStringLiteral("302")), value(compared + QStringLiteral("305")));
    EXPECT_TRUE(value(compared + QStringLiteral("302")).contains(QStringLiteral("v")));
    // Its own port and cash register kept; the modes and the project taken.
    EXPECT_EQ(value(QStringLiteral("select bianchi_control_gpio_no || ' ' || cashRegisterType || ' ' || auditType || "
                                   "' ' || combVMSType || ' ' || comboAuditVMLock || ' ' || cardProject_id || ' ' || "
                                   "pm_vm_id from tbTerminal where id = 302")),
              QStringLiteral("1 1 1 10 1 2 40"));
    b->close();
    a->close();
}

TEST_F(PMParamsEndToEnd, AChangedTerminalIsSavedFirstOrTheTemplateIsNotMade)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiTerminalCard", QStringLiteral("301"));
    ASSERT_TRUE(card);
    const QPointer<TfmCard> before = lastForm<TfmCard>(fi("fiPMParamsCard"));
    setField(card->table, "vmDetDelay", TJValue(7));
    prompt.answer(idCancel);
    createPmParamsTemplate(*card);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, pmeQ("Перед созданием шаблона параметров карточка терминала будет сохранена."));
    EXPECT_EQ(lastForm<TfmCard>(fi("fiPMParamsCard")), before);
    EXPECT_TRUE(card->table.isEditing());
    EXPECT_NE(value(QStringLiteral("select vmDetDelay from tbTerminal where id = 301")), QStringLiteral("7"));

    prompt.answer(idOk);
    createPmParamsTemplate(*card);
    EXPECT_EQ(value(QStringLiteral("select vmDetDelay from tbTerminal where id = 301")), QStringLiteral("7"));
    TfmCard* made = loaded(lastForm<TfmCard>(fi("fiPMParamsCard")));
    ASSERT_TRUE(made);
    EXPECT_NE(made, before.data());
    EXPECT_EQ(CellText(made->table, "name"), pmeQ("Kikko Max"));
    EXPECT_EQ(CellText(made->table, "pm_coinValues"), QStringLiteral("1; 2; 5; 10"));
    made->table.cancel();
    made->close();
    card->close();
}

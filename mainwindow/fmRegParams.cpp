/*
 * Edits twelve accounting settings that the server keeps as numbered constants, turning each
 * stored string into a widget state and back through TParamsCodec. The list from constNumbers()
 * sets the order for both directions: load() reads the reply by position and save() sends its
 * values in the same positions. The chooser fields pair a shown name with a record id, and only
 * the id is stored. User edits and picks from the choosers end in setModified() of the base
 * dialog.
 */
#include "mainwindow/fmRegParams.h"

#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "mainwindow/ParamsCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace zx {

namespace {

// Translates the caption itself, so callers pass the source text. The owner deletes the label.
QLabel* regParamsLabel(QWidget* owner, const QString& caption)
{
    return new QLabel(Translate(caption), owner);
}

int chosenAsInt(qint64 id)
{
    return id > 0 && id <= 0x7fffffff ? int(id) : 0;
}

} // namespace

// The position in this list matters, not the number: 1012 is v[0], the snack mode, 1016 is v[4],
// the cash income date flag, and 1038 is v[11], the operators' option. A number added or moved
// here needs the same change in both load() and save(), or values land in the wrong setting.
const std::vector<int>& TfmRegParams::constNumbers()
{
    static const std::vector<int> numbers{1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1038};
    return numbers;
}

// Widgets are built group by group first, then the layout is finished, and the signals are
// connected last, because the connects use pointers filled on the way.
TfmRegParams::TfmRegParams(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmRegParams"), QStringLiteral("Параметры учёта"), parent)
{
    // Only the connection and the query are set here; the rows are fetched in load().
    tbCashFlowType.setJClient(&connection);
    tbCashFlowType.setSQL({QStringLiteral("select id, name from tbCashFlowType")});

    QGridLayout* grid = addGroup(QStringLiteral("Загрузка товаров в ТА"));
    edSnack = new QComboBox(this);
    edSnack->setObjectName(QStringLiteral("edSnack"));
    // The item index is what TParamsCodec turns into the stored value, so the order of the items
    // is part of the data format. Index 0 is the blank entry.
    edSnack->addItems({QString(), Translate(QStringLiteral("Загружать")), Translate(QStringLiteral("Оприходовать")),
                       Translate(QStringLiteral("Загружать согласно выдаче оператору"))});
    edFiller = new QComboBox(this);
    edFiller->setObjectName(QStringLiteral("edFiller"));
    // As with the snacks, the index and not the text is coded; inserting an item in the middle
    // would shift the meaning of those after it.
    edFiller->addItems({QString(), Translate(QStringLiteral("Загружать до нормальной загрузки")),
                        Translate(QStringLiteral("Загружать упаковками ")),
                        Translate(QStringLiteral("Оприходовать до нормальной загрузки")),
                        Translate(QStringLiteral("Оприходовать упаковками")),
                        Translate(QStringLiteral("Загружать согласно выдаче оператору"))});
    grid->addWidget(regParamsLabel(this, QStringLiteral("Снеки:")), 0, 0);
    grid->addWidget(edSnack, 0, 1, 1, 2);
    grid->addWidget(regParamsLabel(this, QStringLiteral("Ингредиенты:")), 1, 0);
    grid->addWidget(edFiller, 1, 1, 1, 2);

    grid = addGroup(QStringLiteral("Установка сроков годности в документах обслуживания ТА"));
    edDefineKeepingTime = new QCheckBox(Translate(QStringLiteral("Устанавливать автоматически")), this);
    edDefineKeepingTime->setObjectName(QStringLiteral("edDefineKeepingTime"));
    edKeppingTimeShift = new QSpinBox(this);
    edKeppingTimeShift->setObjectName(QStringLiteral("edKeppingTimeShift"));
    // The same limits are passed to TParamsCodec::whole() in load(); change both together.
    edKeppingTimeShift->setRange(-1000, 1000);
    edOperatorGoodsKeepingTime =
        new QCheckBox(Translate(QStringLiteral("Учёт сроков годности товаров у операторов")), this);
    edOperatorGoodsKeepingTime->setObjectName(QStringLiteral("edOperatorGoodsKeepingTime"));
    grid->addWidget(edDefineKeepingTime, 0, 0, 1, 3);
    grid->addWidget(regParamsLabel(this, QStringLiteral("Смещение, дни:")), 1, 0);
    grid->addWidget(edKeppingTimeShift, 1, 1);
    grid->addWidget(edOperatorGoodsKeepingTime, 2, 0, 1, 3);

    grid = addGroup(QStringLiteral("Статьи движения денежных средств"));
    // Each TChosenEdit is handed over here before the connects below use its edit and button.
    addChosenEdit(grid, 0, QStringLiteral("Инкассация:"), "edCollectionCashFlowType", edCollectionCashFlowType);
    addChosenEdit(grid, 1, QStringLiteral("Загрузка сдачи:"), "edChangeLoadingCashFlowType",
                  edChangeLoadingCashFlowType);
    addChosenEdit(grid, 2, QStringLiteral("Тесты:"), "edTestCashFlowType", edTestCashFlowType);
    addChosenEdit(grid, 3, QStringLiteral("Возврат по жалобам:"), "edComplaintCashFlowType", edComplaintCashFlowType);

    grid = addGroup(QStringLiteral("Минимальная стоимость реализуемых товаров"));
    addChosenEdit(grid, 0, QStringLiteral("Тип цен:"), "edMinExtraPriceType", edMinExtraPriceType);
    edMinExtraPercent = new QSpinBox(this);
    edMinExtraPercent->setObjectName(QStringLiteral("edMinExtraPercent"));
    // Matches the 0 to 1000 limits that load() uses for this value.
    edMinExtraPercent->setRange(0, 1000);
    grid->addWidget(regParamsLabel(this, QStringLiteral("Коэффициент, %:")), 1, 0);
    grid->addWidget(edMinExtraPercent, 1, 1);

    grid = addGroup(QStringLiteral("Прочее"));
    edCashIncomeDate =
        new QCheckBox(Translate(QStringLiteral("Устанавливать дату ПКО равной дате документа обслуживания")), this);
    edCashIncomeDate->setObjectName(QStringLiteral("edCashIncomeDate"));
    grid->addWidget(edCashIncomeDate, 0, 0, 1, 3);

    finishLayout();

    // One handler serves signals with different arguments, since Qt drops those a lambda does not
    // take. The signals also fire when load() changes a widget, so setModified() runs during
    // loading too.
    const auto mark = [this] { setModified(); };
    connect(edSnack, &QComboBox::currentIndexChanged, this, mark);
    connect(edFiller, &QComboBox::currentIndexChanged, this, mark);
    connect(edMinExtraPercent, &QSpinBox::valueChanged, this, mark);
    connect(edKeppingTimeShift, &QSpinBox::valueChanged, this, mark);
    // textChanged, unlike textEdited, also fires for setText(), so a name put in by code counts as
    // a change.
    for (TChosenEdit* e : {&edCollectionCashFlowType, &edChangeLoadingCashFlowType, &edTestCashFlowType,
                           &edComplaintCashFlowType, &edMinExtraPriceType})
        connect(e->edit, &QLineEdit::textChanged, this, mark);
    // A ticked box is a change like any other: closing must not lose it.
    for (QCheckBox* box : {edDefineKeepingTime, edOperatorGoodsKeepingTime, edCashIncomeDate})
        connect(box, &QCheckBox::toggled, this, mark);
    // A second handler on the same signal: the loop above marks the change, this one updates the
    // dependent fields.
    connect(edDefineKeepingTime, &QCheckBox::toggled, this, [this] { edDefineKeepingTimeClick(); });

    // An exception must not leave a slot and enter Qt's event loop, so the chooser runs inside
    // Guarded.
    connect(edMinExtraPriceType.button, &QToolButton::clicked, this, [this] {
        Guarded([&] { edMinExtraPriceTypeButtonClick(); });
    });
    // The pointer e is captured by value. It points to a member of the dialog and stays valid,
    // while a reference to the loop variable would dangle after the loop.
    for (TChosenEdit* e : {&edCollectionCashFlowType, &edChangeLoadingCashFlowType, &edTestCashFlowType,
                           &edComplaintCashFlowType})
        connect(e->button, &QToolButton::clicked, this, [this, e] { Guarded([&] { chooseCashFlowType(*e); }); });
    // toggled fires only on a change and the box starts unticked, so the dependent fields need
    // this first call to become disabled.
    edDefineKeepingTimeClick();
}

// Only switches the two fields on or off. Their values stay, and save() writes them even while
// they are disabled.
void TfmRegParams::edDefineKeepingTimeClick()
{
    const bool on = edDefineKeepingTime->isChecked();
    edKeppingTimeShift->setEnabled(on);
    edOperatorGoodsKeepingTime->setEnabled(on);
}

// Clears the field before the lookup, so a zero id and an id without a row both end as id 0 with
// empty text. It searches the rows already held in tbCashFlowType, which therefore have to be
// loaded first.
void TfmRegParams::showCashFlowType(TChosenEdit& target, const QString& stored)
{
    target.id = 0;
    target.edit->clear();
    const qint64 id = TParamsCodec::id(stored);
    // A type deleted since is shown as none, and the next save forgets it.
    if (id && tbCashFlowType.locate(QStringLiteral("id"), TJValue(id))) {
        target.id = id;
        target.edit->setText(tbCashFlowType.fieldByName(QStringLiteral("name"))->asString());
    }
}

void TfmRegParams::load()
{
    // Comes first because showCashFlowType() looks up its ids in these rows.
    tbCashFlowType.selectFromDB(kTimeoutSec);
    TSystemRequests requests(connection());
    const QStringList v = requests.getConsts(constNumbers(), kTimeoutSec);
    // Checked before any widget is touched: the code below indexes up to v[11], and a short reply
    // would be read past its end.
    if (v.size() != qsizetype(constNumbers().size()))
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    edSnack->setCurrentIndex(TParamsCodec::snackIndex(v[0]));
    edFiller->setCurrentIndex(TParamsCodec::fillerIndex(v[1]));
    edMinExtraPercent->setValue(TParamsCodec::whole(v[2], 0, 1000));
    edMinExtraPriceType.id = 0;
    edMinExtraPriceType.edit->clear();
    // The price type has no loaded table, so its name is fetched with a query of its own. The id
    // is a number turned into digits and needs no quoting. A null name leaves the text empty but
    // keeps the id, which save() then writes back.
    if (const qint64 id = TParamsCodec::id(v[3])) {
        edMinExtraPriceType.id = id;
        const TJValue name =
            requests.selectValue(QStringLiteral("select name from tbPriceType where id = ") + QString::number(id),
                                 kTimeoutSec);
        edMinExtraPriceType.edit->setText(name.isNull() ? QString() : name.toString());
    }
    edCashIncomeDate->setChecked(TParamsCodec::flag(v[4]));
    showCashFlowType(edCollectionCashFlowType, v[5]);
    showCashFlowType(edChangeLoadingCashFlowType, v[6]);
    showCashFlowType(edTestCashFlowType, v[7]);
    showCashFlowType(edComplaintCashFlowType, v[8]);
    edDefineKeepingTime->setChecked(TParamsCodec::flag(v[9]));
    // setChecked() emits nothing when the state stays the same, so the dependent fields are set
    // explicitly.
    edDefineKeepingTimeClick();
    edKeppingTimeShift->setValue(TParamsCodec::whole(v[10], -1000, 1000));
    edOperatorGoodsKeepingTime->setChecked(TParamsCodec::flag(v[11]));
}

// Sends all twelve values in one call, changed or not. The values must stand in the order of
// constNumbers(): the fifth here, the cash income date flag, goes to the fifth number, 1016.
void TfmRegParams::save()
{
    const QStringList values{TParamsCodec::snackStored(edSnack->currentIndex()),
                             TParamsCodec::fillerStored(edFiller->currentIndex()),
                             QString::number(edMinExtraPercent->value()),
                             TParamsCodec::idStored(edMinExtraPriceType.id),
                             TParamsCodec::flagStored(edCashIncomeDate->isChecked()),
                             TParamsCodec::idStored(edCollectionCashFlowType.id),
                             TParamsCodec::idStored(edChangeLoadingCashFlowType.id),
                             TParamsCodec::idStored(edTestCashFlowType.id),
                             TParamsCodec::idStored(edComplaintCashFlowType.id),
                             TParamsCodec::flagStored(edDefineKeepingTime->isChecked()),
                             QString::number(edKeppingTimeShift->value()),
                             TParamsCodec::flagStored(edOperatorGoodsKeepingTime->isChecked())};
    TSystemRequests(connection()).setConsts(constNumbers(), values, kTimeoutSec);
}

// The chooser works on local copies of the id and name, so the field keeps its old record unless
// the call returns true.
void TfmRegParams::edMinExtraPriceTypeButtonClick()
{
    int id = chosenAsInt(edMinExtraPriceType.id);
    QString name = edMinExtraPriceType.edit->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiPriceType")), this,
                         QStringLiteral("tbPriceType"), QStringLiteral("name"), QString(),
                         QStringLiteral("Типы цен"), id, name)) {
        edMinExtraPriceType.edit->setText(name);
        edMinExtraPriceType.id = id;
        // Needed besides the textChanged handler: another record with the same name changes the id
        // but not the text, and no signal would fire.
        setModified();
    }
}

// Serves the four cash-flow fields alike; the target passed by the button's handler decides which
// one receives the record. As with the price type, the field changes only when the call returns
// true.
void TfmRegParams::chooseCashFlowType(TChosenEdit& target)
{
    int id = chosenAsInt(target.id);
    QString name = target.edit->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiCashFlowType")), this,
                         QStringLiteral("tbCashFlowType"), QStringLiteral("name"), QString(),
                         QStringLiteral("Статьи движения денежных средств"), id, name)) {
        target.edit->setText(name);
        target.id = id;
        setModified();
    }
}

} // namespace zx

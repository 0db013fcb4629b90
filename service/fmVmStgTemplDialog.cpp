/*
 * Asks for a settings template and the parts of it to load, and remembers the template for the
 * next time. The id in m_templateId and the name in edTemplate describe the same template, and an
 * id of 0 means none is chosen. The constructor restores the pair from the stored setting, and
 * chooseClick replaces it through setTemplate. btOkClick checks the template and the parts, stores
 * the id and only then accepts.
 */
#include "service/fmVmStgTemplDialog.h"

#include "core/connection/JTransport.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "service/VmStgPartsGroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

// The constructor reads the last template under this key and btOkClick stores it there; with
// another string, ids stored earlier would no longer be found.
QString TfmVmStgTemplDialog::settingsClass()
{
    return QStringLiteral("TfmVmStgTemplDialog");
}

// Either pointer may be null. Without a manager the last template is neither read nor stored, and
// without a connection its name cannot be looked up, so the dialog starts with none chosen.
TfmVmStgTemplDialog::TfmVmStgTemplDialog(TJTransport* connection, TfmManager* manager, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_manager(manager)
{
    setObjectName(QStringLiteral("TfmVmStgTemplDialog"));
    setWindowTitle(QStringLiteral("Загрузка настроек ТА"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Шаблон настроек:"), this));
    edTemplate = new QLineEdit(this);
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    // Typing is blocked because a typed name would no longer match m_templateId.
    edTemplate->setReadOnly(true);
    edTemplate->setMinimumWidth(280);
    row->addWidget(edTemplate, 1);
    btChoose = new QToolButton(this);
    btChoose->setObjectName(QStringLiteral("btChoose"));
    btChoose->setText(QStringLiteral("..."));
    btOpen = new QToolButton(this);
    btOpen->setObjectName(QStringLiteral("btOpen"));
    btOpen->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    row->addWidget(btChoose);
    row->addWidget(btOpen);
    layout->addLayout(row);

    layout->addWidget(createVmStgPartsGroup(this, chbNomenclature, chbFiller, chbReceipt, chbPrice, chbTokenPrice));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The handlers run inside Guarded because they can throw, as btOkClick does on an incomplete
    // choice, and Qt's signal delivery must not be crossed by exceptions.
    connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btChoose, &QToolButton::clicked, this, [this] { Guarded([this] { chooseClick(); }); });
    connect(btOpen, &QToolButton::clicked, this, [this] { Guarded([this] { openClick(); }); });
    TranslateComponent(this);

    // The setting is a whole number; anything else counts as none.
    int last = 0;
    if (m_manager)
        last = m_manager->getValue(QString(), settingsClass(), QStringLiteral("vmStrTempl_id"), 0).toInt();
    if (last > 0 && m_connection) {
        TJTable name;
        name.setTrackChanges(false);
        name.JClient = m_connection;
        name.SQL = {QStringLiteral("select name from tbVmStgTempl where id = ") + QString::number(last)};
        name.selectFromDB(30);
        // No row means the remembered template no longer exists; the name then stays empty.
        if (!name.isEmpty()) {
            name.first();
            edTemplate->setText(name.field(0)->asString());
        }
    }
    // The id is kept only if a name was found. A stored 17 without a matching row gives 0, so OK
    // will ask for a template instead of passing on a dead id.
    m_templateId = edTemplate->text().isEmpty() ? 0 : last;
}

void TfmVmStgTemplDialog::setTemplate(int id, const QString& name)
{
    m_templateId = id;
    edTemplate->setText(name);
}

void TfmVmStgTemplDialog::chooseClick()
{
    // The dialog works on copies, so the current template stays as it was unless the chooser
    // returns true.
    int id = m_templateId;
    QString name = edTemplate->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiVMStgTempl")), this, QStringLiteral("tbVMStgTempl"),
                         QStringLiteral("name"), QString(), Translate(QStringLiteral("Выбор шаблона настроек ТА")), id,
                         name))
        setTemplate(id, name);
}

void TfmVmStgTemplDialog::openClick()
{
    // With no template chosen there is no card to open, and the click does nothing; the same holds
    // when the card's interface is not found.
    if (m_templateId <= 0)
        return;
    if (TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiVMStgTemplCard")))
        card->open({}, QString::number(m_templateId), true);
}

void TfmVmStgTemplDialog::btOkClick()
{
    // Both checks throw before anything is stored, so a refused OK leaves the remembered template
    // unchanged and the dialog open.
    if (m_templateId <= 0)
        throw Error(Translate(QStringLiteral("Выберите шаблон настроек.")));
    if (!chbNomenclature->isChecked() && !chbFiller->isChecked() && !chbReceipt->isChecked() && !chbPrice->isChecked()
        && !chbTokenPrice->isChecked())
        throw Error(Translate(QStringLiteral("Укажите загружаемые параметры.")));
    // Stored on OK only: a template chosen and then cancelled is not remembered. The ticked parts
    // are not stored here.
    if (m_manager)
        m_manager->putValue(QString(), settingsClass(), QStringLiteral("vmStrTempl_id"), m_templateId);
    accept();
}

void TfmVmStgTemplDialog::keyPressEvent(QKeyEvent* event)
{
    // F1 with a modifier is not help and goes on to QDialog like other keys.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowFormHelp(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zx

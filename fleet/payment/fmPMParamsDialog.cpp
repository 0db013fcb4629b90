/*
 * Picks a parameter template and copies it into the record behind target. Shortly after the first
 * showing a query proposes a template for vmId; the user may replace it through the chooser or
 * open its card. templateId and the text in edTemplate are set together in both places, so the
 * name shown belongs to the id that OK will load. OK reads the template afresh from the database,
 * copies it and then accepts.
 */
#include "fleet/payment/fmPMParamsDialog.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"
#include "fleet/payment/PMParamRow.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

TfmPMParamsDialog::TfmPMParamsDialog(TJTransport* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TfmPMParamsDialog"));
    setWindowTitle(Translate(QStringLiteral("Загрузка параметров платёжного модуля")));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Translate(QStringLiteral("Шаблон параметров:")), this));
    edTemplate = new QLineEdit(this);
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    // Read-only, because typed text would no longer match templateId; the name changes through the
    // proposal or the chooser.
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
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btChoose, &QToolButton::clicked, this, [this] { Guarded([this] { chooseClick(); }); });
    connect(btOpen, &QToolButton::clicked, this, [this] { Guarded([this] { openClick(); }); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfmPMParamsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_proposed)
        return;
    // Set before the timer starts, so showing the dialog again does not replace the user's choice
    // with a new proposal.
    m_proposed = true;
    // The delay lets the show event finish before the query runs. With this as the context object,
    // the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(10, this, [this] { Guarded([this] { proposeTemplate(); }); });
}

void TfmPMParamsDialog::proposeTemplate()
{
    // Cleared first, so that without a machine or a fitting template the dialog is left with no
    // choice, and OK then asks for one.
    templateId = 0;
    edTemplate->clear();
    if (vmId <= 0)
        return;
    TJTable t;
    t.JClient = m_connection;
    t.SQL = {pmTemplateProposalSql(vmId)};
    t.selectFromDB(30);
    if (t.isEmpty())
        return;
    // Only the current row after the select is used, so the order of the proposal query decides
    // which template wins.
    templateId = t.fieldByName(QStringLiteral("id"))->asInteger();
    edTemplate->setText(t.fieldByName(QStringLiteral("name"))->asString());
}

void TfmPMParamsDialog::chooseClick()
{
    // The chooser works on copies; the fields take them over only when it reports a choice, so id
    // and name stay a pair if it is cancelled.
    int id = templateId;
    QString name = edTemplate->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiPMParams")), this, QStringLiteral("tbPMParams"),
                         QStringLiteral("name"), QString(), Translate(QStringLiteral("Выбор шаблона параметров")), id,
                         name)) {
        templateId = id;
        edTemplate->setText(name);
    }
}

void TfmPMParamsDialog::openClick()
{
    if (templateId <= 0)
        return;
    requireFleetInterface("fiPMParamsCard");
    TfmManager::findFmInterface(QStringLiteral("fiPMParamsCard"))->open({}, QString::number(templateId), true);
}

void TfmPMParamsDialog::btOkClick()
{
    if (templateId == 0)
        throw Error(Translate(QStringLiteral("Выберите шаблон параметров.")));
    TJTable t;
    t.JClient = m_connection;
    t.SQL = {pmTemplateSql(templateId)};
    t.selectFromDB(30);
    // The template may have been deleted since it was proposed or chosen. The throw comes before
    // the copy and accept(), so target is untouched.
    if (t.isEmpty())
        throw Error(TranslateFmt(QStringLiteral("Шаблон \"%\" не найден."), {edTemplate->text()}));
    // Without a target nothing is copied, yet the dialog still closes with OK and templateId holds
    // the choice.
    if (target)
        copyPmTemplateIntoTerminal(*target, t);
    accept();
}

} // namespace zx

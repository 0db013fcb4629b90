/*
 * Asks which documents to print along with a waybill, with one table of boxes driving both the
 * reading and the storing of the choices. The constructor builds the check boxes from that table
 * and sets them through the settings functions; OK writes the states back under the same keys
 * before closing. When a form manager exists the dialog also registers with it, and closing or
 * destruction, whichever comes first, takes it off again.
 */
#include "logistics/waybills/fmWaybillPrintDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace zx {

namespace {

TfmManager* printDialogManager()
{
    // Null when no manager exists, so callers test the result before using it.
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// The user's global values: the same choice for every waybill.
TfmWaybillPrintDialog::TSettings globalSettings()
{
    TfmWaybillPrintDialog::TSettings s;
    s.read = [](const QString& key, const QVariant& def) {
        // Looked up at the moment of the call, so the function keeps no pointer to a manager that
        // may have gone since.
        TfmManager* manager = printDialogManager();
        return manager ? manager->getValue(QString(), QString(), key, def) : def;
    };
    s.write = [](const QString& key, const QVariant& value) {
        if (TfmManager* manager = printDialogManager())
            manager->putValue(QString(), QString(), key, value);
    };
    return s;
}

struct TPrintBox {
    QCheckBox* TfmWaybillPrintDialog::*box;
    const char* name;
    const char* caption;
    const char* key;
    bool byDefault;
};

// In the order the dialog shows them.
constexpr TPrintBox kPrintBoxes[] = {
    {&TfmWaybillPrintDialog::chbEmplDistr, "chbEmplDistr", "Выдачи операторам", "waybill_print_emplDistr", true},
    {&TfmWaybillPrintDialog::chbVmService, "chbVmService", "Бланки обслуживаний ТА", "waybill_print_vmService", true},
    {&TfmWaybillPrintDialog::chbServiceReq, "chbServiceReq", "Бланки сервисных заявок", "waybill_print_serviceReq",
     true},
    {&TfmWaybillPrintDialog::chbDeliveryOrder, "chbDeliveryOrder", "Бланки нарядов на доставку",
     "waybill_print_deliveryOrder", true},
    {&TfmWaybillPrintDialog::chbTTN, "chbTTN", "Товарно-транспортные накладные", "waybill_print_ttn", false},
};

} // namespace

// The presence of read alone decides between the caller's settings and the global ones, so a
// caller that passes read must pass write too: OK calls it without a test.
TfmWaybillPrintDialog::TfmWaybillPrintDialog(QWidget* parent, TSettings settings)
    : QDialog(parent), m_settings(settings.read ? std::move(settings) : globalSettings())
{
    setObjectName(formClass());
    setWindowTitle(QStringLiteral("Печать путевого листа"));
    auto* root = new QVBoxLayout(this);
    lbText = new QLabel(
        QStringLiteral("Выберите документы, которые необходимо вывести на печать вместе с бланком путевого листа"), this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setWordWrap(true);
    root->addWidget(lbText);
    for (const TPrintBox& b : kPrintBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(b.caption), this);
        box->setObjectName(QLatin1String(b.name));
        box->setChecked(m_settings.read(QLatin1String(b.key), b.byDefault).toBool());
        this->*b.box = box;
        root->addWidget(box);
    }
    root->addStretch(1);
    // Sets btOk and btCancel, which are null until then and are needed by the connections below.
    root->addLayout(MakeOkCancelRow(this, btOk, btCancel));
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (TfmManager* manager = printDialogManager()) {
        manager->addForm(this);
        manager->loadPosition(QString(), this, true);
        m_registered = true;
    }
    TranslateComponent(this);
    // Five boxes need no more room than they take, whatever size a
    // position stored for dialogs in general would give.
    resize(sizeHint());
}

TfmWaybillPrintDialog::~TfmWaybillPrintDialog()
{
    unregister();
}

// accept() and reject() both end here, so OK, Cancel and Esc take the form off the manager's list.
void TfmWaybillPrintDialog::done(int result)
{
    unregister();
    QDialog::done(result);
}

void TfmWaybillPrintDialog::unregister()
{
    if (!m_registered)
        return;
    // Cleared first, so the destructor's call after done() finds nothing left to do.
    m_registered = false;
    if (TfmManager* m = printDialogManager())
        m->deleteForm(this);
}

void TfmWaybillPrintDialog::btOkClick()
{
    // A write that throws skips accept(), so the dialog stays open.
    for (const TPrintBox& b : kPrintBoxes)
        m_settings.write(QLatin1String(b.key), (this->*b.box)->isChecked());
    accept();
}

} // namespace zx

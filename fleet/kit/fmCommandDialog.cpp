/*
 * Builds the common frame of small command dialogs: a header, a form layout that derived dialogs
 * fill through fields(), and the two buttons below it.
 */
#include "fleet/kit/fmCommandDialog.h"

#include "core/text/Translate.h"
#include "core/gui/ErrorHandler.h"
#include "fleet/kit/FleetCardKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

TfmCommandDialog::TfmCommandDialog(const QString& caption, const QString& header, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Translate(caption));
    auto* layout = new QVBoxLayout(this);
    lbTop = new QLabel(Translate(header), this);
    lbTop->setObjectName(QStringLiteral("lbTop"));
    layout->addWidget(lbTop);
    m_fields = new QFormLayout;
    layout->addLayout(m_fields);
    const TFleetDialogButtons okCancel = addFleetDialogButtons(*this, *layout);
    btOk = okCancel.ok;
    btCancel = okCancel.cancel;
    // accept() is virtual, so a derived dialog's check runs here, inside Guarded.
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { accept(); }); });
}

} // namespace zx

#include "fleet/fmCommandDialog.h"

#include "core/text/Translate.h"
#include "core/gui/ErrorHandler.h"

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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { accept(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace zx

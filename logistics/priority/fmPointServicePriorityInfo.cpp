/*
 * Builds the dialog that shows the forecast for one goods row and fills its read-only boxes from
 * the workspace. The constructor lays out empty boxes and translates the fixed captions; fill()
 * then takes the current row, finds its machine's row through the row id, and sets the values and
 * the captions that depend on the kind of goods. Nothing is written back to the workspace, and the
 * boxes hold a snapshot that later changes of the tree do not touch.
 */
#include "logistics/priority/fmPointServicePriorityInfo.h"

#include "core/data/Field.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "logistics/priority/ServicePriorityRules.h"
#include "logistics/priority/fmPointServicePriority.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zx {

namespace {

// The parent owns the box, so the dialog keeps plain pointers and deletes nothing itself.
QLineEdit* readOnly(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// A moment right-aligned in a box too narrow for it loses its first digits.
void fitMoment(QLineEdit* e)
{
    // The sample has the shape of the format dd.MM.yyyy hh:mm:ss that fill() writes; a longer
    // format there needs a longer sample here.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
}

} // namespace

TfmPointServicePriorityInfo::TfmPointServicePriorityInfo(TfmPointServicePriority* workspace, QWidget* parent)
    : QDialog(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("fmPointServicePriorityInfo"));
    auto* top = new QGridLayout;
    lbRest = new QLabel(this);
    lbRest->setObjectName(QStringLiteral("lbRest"));
    edRest = readOnly(this, QStringLiteral("edRest"));
    edLastAudit = readOnly(this, QStringLiteral("edLastAudit"));
    top->addWidget(lbRest, 0, 0);
    top->addWidget(edRest, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Дата последнего обслуживания:"), this), 1, 0);
    top->addWidget(edLastAudit, 1, 1);

    pnVelocity = new QGroupBox(this);
    pnVelocity->setObjectName(QStringLiteral("pnVelocity"));
    auto* rates = new QGridLayout(pnVelocity);
    rates->addWidget(new QLabel(QStringLiteral("Рабочие дни"), pnVelocity), 0, 1, Qt::AlignCenter);
    rates->addWidget(new QLabel(QStringLiteral("Выходные дни"), pnVelocity), 0, 2, Qt::AlignCenter);
    const char* const quarters[] = {"00:00 - 06:00:", "06:00 - 12:00:", "12:00 - 18:00:", "18:00 - 00:00:"};
    for (int q = 0; q < 4; ++q) {
        rates->addWidget(new QLabel(QString::fromUtf8(quarters[q]), pnVelocity), q + 1, 0);
        for (int h = 0; h < 2; ++h) {
            // h is 0 for working days (W) and 1 for days off (H). Quarter q = 2 with h = 1 gives
            // edV3H at index 5, the same place as v3h among the row's rates, so fill() can copy by
            // index.
            QLineEdit* e = readOnly(pnVelocity, QStringLiteral("edV%1%2").arg(q + 1).arg(h ? u'H' : u'W'));
            edRates[size_t(q * 2 + h)] = e;
            rates->addWidget(e, q + 1, h + 1);
        }
    }
    edDeadline = readOnly(this, QStringLiteral("edDeadline"));
    fitMoment(edDeadline);
    fitMoment(edLastAudit);
    auto* bottom = new QGridLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Время обнуления количества товара:"), this), 0, 0);
    bottom->addWidget(edDeadline, 0, 1);
    lbDelta = new QLabel(this);
    lbDelta->setObjectName(QStringLiteral("lbDelta"));
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btClose);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(pnVelocity);
    root->addLayout(bottom);
    root->addWidget(lbDelta);
    root->addLayout(buttons);
    // Translates the captions set so far; lbRest and the group's title are still empty and get
    // their translated text in fill().
    TranslateComponent(this);
}

void TfmPointServicePriorityInfo::fill()
{
    const TServicePriorityRow* row = m_workspace->currentRow();
    if (!row)
        return;
    const QString id = row->id;
    // An unknown stock shows as 0, and fractions are rounded to the nearest whole, halves away
    // from zero: 2.5 shows as 3.
    edRest->setText(QString::number(std::llround(row->rest.value_or(0.0))));
    // The machine's id stands between the kind letter and the underscore: in f12_5 the underscore
    // is at 3, so mid(1, 2) gives 12 and the machine's row is v12.
    const QString vmId = id.mid(1, id.indexOf(QLatin1Char('_')) - 1);
    const TServicePriorityRow* vm = m_workspace->row(QStringLiteral("v") + vmId);
    if (!vm)
        throw Error(QStringLiteral("VM %1 not found.").arg(vmId));
    // Without a last audit the box is left as it was, which is empty in a new dialog.
    if (vm->last_audit)
        edLastAudit->setText(ServicePriorityDateTime(*vm->last_audit).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    const bool container = id.startsWith(QLatin1Char('f'));
    lbRest->setText(Translate(container ? QStringLiteral("Кол-во, гр.:") : QStringLiteral("Кол-во, шт.:")));
    pnVelocity->setTitle(Translate(QStringLiteral("Скорость продаж")) + QStringLiteral(", ")
                         + Translate(container ? QStringLiteral("гр./сутки") : QStringLiteral("шт./сутки")));
    for (int i = 0; i < 8; ++i) {
        // Rates are held per hour and shown per day, so 0.5 becomes 12.00. A missing rate leaves
        // an empty box, distinct from 0.00 for a rate that is known to be zero.
        const std::optional<double>& v = row->v[size_t(i)];
        edRates[size_t(i)]->setText(v ? FormatFloat(QStringLiteral("#,##0.00"), *v * 24) : QString());
    }
    // Only a moment strictly before the workspace's horizon is shown; a deadline at or beyond it
    // is not written to the box.
    if (row->deadline && *row->deadline < m_workspace->horizon())
        edDeadline->setText(ServicePriorityDateTime(*row->deadline).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    lbDelta->setText(row->delta);
}

} // namespace zx

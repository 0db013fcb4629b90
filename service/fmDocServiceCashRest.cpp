#include "service/fmDocServiceCashRest.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace zx {

TfmDocServiceCashRest::TfmDocServiceCashRest(QWidget* parent, TDataSet& storages, const QString& startText)
    : QDialog(parent), m_storages(storages)
{
    setObjectName(QStringLiteral("fmDocServiceCashRest"));
    const TField* id = storages.findField(QStringLiteral("id"));
    const TField* name = storages.findField(QStringLiteral("name"));
    setWindowTitle(name ? name->asString() : QString());
    lbPrompt = new QLabel(promptFor(id ? id->asString() : QString()), this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbNote = new QLabel(Translate(QStringLiteral("Недостающая сумма будет оприходована.")), this);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    lbRest = new QLabel(Translate(QStringLiteral("Конечный остаток:")), this);
    edRest = new QLineEdit(startText, this);
    edRest->setObjectName(QStringLiteral("edRest"));
    lbRest->setBuddy(edRest);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto* restRow = new QHBoxLayout;
    restRow->addWidget(lbRest);
    restRow->addWidget(edRest, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lbPrompt);
    main->addWidget(lbNote);
    main->addLayout(restRow);
    main->addStretch();
    main->addLayout(buttons);
    resize(360, 150);

    connect(edRest, &QLineEdit::textChanged, this, [this] { m_changed = true; });
    // Enter in the edit reaches the default button.
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { okClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &TfmDocServiceCashRest::reject);
}

QString TfmDocServiceCashRest::promptFor(const QString& storageId)
{
    if (storageId == QLatin1String("changegiver"))
        return Translate(QStringLiteral("Укажите конечный остаток в монетоприёмнике."));
    if (storageId == QLatin1String("stacker"))
        return Translate(QStringLiteral("Укажите конечный остаток в стекере."));
    if (storageId == QLatin1String("safe"))
        return Translate(QStringLiteral("Укажите конечный остаток в сейфе."));
    if (storageId == QLatin1String("recycler"))
        return Translate(QStringLiteral("Укажите конечный остаток в ресайклере."));
    return QString();
}

std::optional<double> TfmDocServiceCashRest::readRest(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    double v = locale.toDouble(t, &ok);
    if (!ok) {
        // Group separators typed as blanks, as the grid shows them.
        QString plain = t;
        plain.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
        v = locale.toDouble(plain, &ok);
    }
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

TJValue TfmDocServiceCashRest::postingFor(const TJValue& posting, double endAmount, double typedRest)
{
    const double base = posting.isNull() ? 0.0 : posting.toDouble();
    // The default rounding mode takes a half to the even neighbour.
    const double value = std::nearbyint((base + (typedRest - endAmount)) * 10000.0) / 10000.0;
    if (value == 0.0)
        return TJValue();
    return TJValue(value);
}

bool TfmDocServiceCashRest::apply()
{
    const std::optional<double> v = readRest(edRest->text(), QLocale());
    if (!v) {
        ShowWarning(QStringLiteral("Введено некорректное значение."));
        edRest->setFocus();
        edRest->selectAll();
        return false;
    }
    if (m_storages.isEditing())
        m_storages.post();
    TField* end = m_storages.findField(QStringLiteral("end_amount"));
    TField* posting = m_storages.findField(QStringLiteral("posting"));
    if (!posting)
        return true;
    const double endAmount = end && !end->isNull() ? end->asFloat() : 0.0;
    m_storages.edit();
    posting->setValue(postingFor(posting->value(), endAmount, *v));
    m_storages.post();
    m_changed = false;
    return true;
}

void TfmDocServiceCashRest::okClick()
{
    if (apply())
        done(Accepted);
}

void TfmDocServiceCashRest::reject()
{
    if (m_changed) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        if (answer == idYes) {
            bool applied = false;
            if (!Guarded([this, &applied] { applied = apply(); }) || !applied)
                return;
        }
    }
    done(Rejected);
}

void TfmDocServiceCashRest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_changed = false;
}

} // namespace zx

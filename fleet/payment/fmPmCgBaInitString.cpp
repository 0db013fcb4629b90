/*
 * Edits an initialisation string as sixteen byte-sized number boxes or as automatic, which is the
 * empty string. The caller sets initString before showing; the first show event parses it into the
 * boxes, and OK joins them back into initString. A string that cannot be parsed closes the dialog
 * as cancelled, leaving initString unchanged. Surplus items are announced in a red label before OK
 * drops them.
 */
#include "fleet/payment/fmPmCgBaInitString.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

namespace {
// Sizes the box grid and bounds the loop that fills it; eds must hold this many boxes when
// showInitString() indexes it.
constexpr int kCgbaItems = 16;
}

TfmPmCgBaInitString::TfmPmCgBaInitString(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmPmCgBaInitString"));
    auto* layout = new QVBoxLayout(this);
    chbAuto = new QRadioButton(Translate(QStringLiteral("Автоматически")), this);
    chbAuto->setObjectName(QStringLiteral("chbAuto"));
    chbAuto->setChecked(true);
    chbValue = new QRadioButton(Translate(QStringLiteral("Значение")), this);
    chbValue->setObjectName(QStringLiteral("chbValue"));
    layout->addWidget(chbAuto);
    layout->addWidget(chbValue);
    auto* edits = new QGridLayout;
    for (int i = 0; i < kCgbaItems; ++i) {
        auto* e = new QSpinBox(this);
        e->setObjectName(QStringLiteral("ed%1").arg(i + 1));
        e->setRange(0, 255);
        edits->addWidget(e, i / 8, i % 8);
        eds << e;
    }
    layout->addLayout(edits);
    lbSurplus = new QLabel(this);
    lbSurplus->setObjectName(QStringLiteral("lbSurplus"));
    lbSurplus->setWordWrap(true);
    lbSurplus->setStyleSheet(QStringLiteral("color: #b00000"));
    lbSurplus->hide();
    layout->addWidget(lbSurplus);
    // toggled also fires when code changes the buttons, and as the two exclude each other,
    // watching chbAuto covers both directions.
    connect(chbAuto, &QRadioButton::toggled, this, [this] { enableEdits(); });
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        initString = chosenInitString();
        accept();
    });
    enableEdits();
}

QList<int> TfmPmCgBaInitString::parseInitString(const QString& text)
{
    QList<int> items;
    // A run of commas and blanks counts as one separator, so "1, 2,,3" gives 1, 2 and 3 and an
    // empty position is not read as 0.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& item : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        // Range is not checked here: -5 or 300 parses, and the spin box then limits it to 0 or
        // 255.
        const int n = item.toInt(&ok);
        if (!ok)
            throw Error(TranslateFmt(QStringLiteral("\"%\" не является целым числом."), {item}));
        items << n;
    }
    return items;
}

void TfmPmCgBaInitString::showInitString()
{
    lbSurplus->hide();
    if (initString.isEmpty()) {
        chbAuto->setChecked(true);
    } else {
        // Parsed before any button or box is touched, so a bad item raises with the controls still
        // as they were.
        const QList<int> items = parseInitString(initString);
        chbValue->setChecked(true);
        // A short string is padded with zeros: "7,9" fills two boxes and sets the other fourteen
        // to 0, and OK then writes all sixteen.
        for (int i = 0; i < kCgbaItems; ++i)
            eds[i]->setValue(i < items.size() ? items[i] : 0);
        // The module reads sixteen: the rest would be lost silently.
        if (items.size() > kCgbaItems) {
            lbSurplus->setText(TranslateFmt(
                QStringLiteral("Строка содержит % значений: при нажатии OK останутся первые 16, Отмена сохранит её "
                               "целиком."),
                {int(items.size())}));
            lbSurplus->show();
        }
    }
    enableEdits();
}

QString TfmPmCgBaInitString::chosenInitString() const
{
    if (chbAuto->isChecked())
        return QString();
    QStringList texts;
    for (const QSpinBox* e : eds)
        texts << QString::number(e->value());
    return texts.join(QLatin1Char(','));
}

void TfmPmCgBaInitString::enableEdits()
{
    for (QSpinBox* e : eds)
        e->setEnabled(chbValue->isChecked());
}

void TfmPmCgBaInitString::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        // The rejection is queued because the dialog is still being shown at this point; it runs
        // once control is back in the event loop.
        if (!Guarded([this] { showInitString(); }))
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    QDialog::showEvent(event);
}

} // namespace zx

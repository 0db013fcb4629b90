/*
 * Lets the user choose event groups and represents the choice as a bit mask, where bit g stands
 * for group g. The checked states of the lower buttons are the only place the mask is kept:
 * setMask and getMask convert to and from them. The quick buttons and the clear button change
 * those states first and then go through the same apply() as the Apply button, so getMask is right
 * after any accepted close. The static methods need no dialog and turn a mask into a filter
 * condition or a button's look.
 */
#include "fleet/terminal/fmTerminalLogFilterDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "fleet/terminal/TerminalEvents.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// With toggle the button keeps a checked state, as the lower panel needs; without it the button
// only reports clicks, as the quick panel needs.
QToolButton* tlfGroupButton(QWidget* parent, int group, bool toggle)
{
    auto* b = new QToolButton(parent);
    b->setText(Translate(eventGroupCaption(group)));
    b->setIcon(eventGroupIcon(group));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setMinimumWidth(120);
    if (toggle) {
        b->setCheckable(true);
        b->setAutoRaise(true);
    }
    return b;
}

QLabel* tlfTitle(QWidget* parent, const char* name, const char* text)
{
    // The indent stays outside Translate, so the lookup gets the plain caption.
    auto* title = new QLabel(QStringLiteral("  ") + Translate(QString::fromUtf8(text)), parent);
    title->setObjectName(QLatin1String(name));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setMinimumHeight(20);
    return title;
}

} // namespace

TfmTerminalLogFilterDialog::TfmTerminalLogFilterDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmTerminalLogFilterDialog"));
    setWindowTitle(Translate(QStringLiteral("Фильтрация событий")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    // The group panel is a shade lighter than the window, and the quick
    // panel takes the same shade.
    QPalette light = palette();
    const QColor base = light.color(QPalette::Window);
    // Each channel is capped, since QColor is invalid above 255: 250 becomes 255, not 270.
    light.setColor(QPalette::Window, QColor(qMin(base.red() + 20, 255), qMin(base.green() + 20, 255),
                                            qMin(base.blue() + 20, 255)));

    pnQuickParent = new QFrame(this);
    pnQuickParent->setObjectName(QStringLiteral("pnQuickParent"));
    pnQuickParent->setFrameShape(QFrame::StyledPanel);
    pnQuickParent->setAutoFillBackground(true);
    pnQuickParent->setPalette(light);
    auto* quick = new QGridLayout(pnQuickParent);
    pnQuickTop = tlfTitle(pnQuickParent, "pnQuickTop", "Быстрый выбор");
    quick->addWidget(pnQuickTop, 0, 0, 1, 3);
    btClearFilter = new QPushButton(Translate(QStringLiteral("Снять фильтрацию")), pnQuickParent);
    btClearFilter->setObjectName(QStringLiteral("btClearFilter"));
    quick->addWidget(btClearFilter, 1, 0, 1, 3);
    for (int g = 0; g < kEventGroupCount; ++g) {
        QToolButton* b = tlfGroupButton(pnQuickParent, g, false);
        b->setObjectName(QStringLiteral("btQuick%1").arg(g + 1));
        // Three buttons to a row below the title and the clear button: group 4 lands in row 3,
        // column 1.
        quick->addWidget(b, 2 + g / 3, g % 3);
        quickButtons << b;
        // g is captured by value because the loop variable is gone by the time of a click.
        connect(b, &QToolButton::clicked, this, [this, g] { Guarded([&] { quickChoice(g); }); });
    }
    connect(btClearFilter, &QPushButton::clicked, this, [this] { Guarded([&] { clearFilterClick(); }); });
    layout->addWidget(pnQuickParent);

    pnSpace = new QFrame(this);
    pnSpace->setObjectName(QStringLiteral("pnSpace"));
    pnSpace->setFixedHeight(12);
    layout->addWidget(pnSpace);

    pnMainParent = new QFrame(this);
    pnMainParent->setObjectName(QStringLiteral("pnMainParent"));
    pnMainParent->setFrameShape(QFrame::StyledPanel);
    pnMainParent->setAutoFillBackground(true);
    pnMainParent->setPalette(light);
    auto* main = new QGridLayout(pnMainParent);
    auto* top = new QHBoxLayout;
    pnMainTop = tlfTitle(pnMainParent, "pnMainTop", "Группы событий");
    top->addWidget(pnMainTop, 1);
    Image2 = new QToolButton(pnMainParent);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAutoRaise(true);
    // The style's own icon is used where the desktop theme has none of this name.
    Image2->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all"),
                                     style()->standardIcon(QStyle::SP_DialogApplyButton)));
    Image2->setToolTip(Translate(QStringLiteral("Выбрать все группы")));
    Image1 = new QToolButton(pnMainParent);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAutoRaise(true);
    Image1->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear"),
                                     style()->standardIcon(QStyle::SP_DialogResetButton)));
    Image1->setToolTip(Translate(QStringLiteral("Снять выбор со всех групп")));
    top->addWidget(Image2);
    top->addWidget(Image1);
    main->addLayout(top, 0, 0, 1, 3);
    // Both arrays are in bit order and must agree with groupButtons(); otherwise setMask and
    // getMask would use a button showing another group's caption.
    QToolButton** targets[kEventGroupCount] = {&btVmState, &btPower, &btConnection, &btSale, &btOperator, &btOther};
    static const char* const names[kEventGroupCount] = {"btVmState", "btPower", "btConnection",
                                                        "btSale",    "btOperator", "btOther"};
    for (int g = 0; g < kEventGroupCount; ++g) {
        QToolButton* b = tlfGroupButton(pnMainParent, g, true);
        b->setObjectName(QLatin1String(names[g]));
        main->addWidget(b, 1 + g / 3, g % 3);
        *targets[g] = b;
    }
    btApply = new QPushButton(Translate(QStringLiteral("Применить")), pnMainParent);
    btApply->setObjectName(QStringLiteral("btApply"));
    btApply->setDefault(true);
    // The group buttons fill rows 1 and 2. A seventh group would fall into row 3 and collide with
    // this button.
    main->addWidget(btApply, 3, 0, 1, 3);
    layout->addWidget(pnMainParent);

    // These two only change the marks; the dialog stays open until Apply is pressed.
    connect(Image2, &QToolButton::clicked, this, [this] { setAllGroups(true); });
    connect(Image1, &QToolButton::clicked, this, [this] { setAllGroups(false); });
    connect(btApply, &QPushButton::clicked, this, [this] { Guarded([&] { apply(); }); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfmTerminalLogFilterDialog::~TfmTerminalLogFilterDialog() = default;

QList<QToolButton*> TfmTerminalLogFilterDialog::groupButtons() const
{
    return {btVmState, btPower, btConnection, btSale, btOperator, btOther};
}

QString TfmTerminalLogFilterDialog::getFilterText(int mask)
{
    if (mask >= kAllEventGroups)
        return QString();
    if (mask == 0)
        return QStringLiteral("event_id = 0");
    // Bit 5, the "other" group, has no ids of its own here: it covers whatever the first five
    // groups do not list. Once it is chosen, the condition has to exclude the unchosen groups
    // instead of naming the chosen ones.
    const bool other = mask & 32;
    QString list;
    for (int g = 0; g < 5; ++g) {
        const bool set = mask & (1 << g);
        // Without "other" this keeps the chosen groups, with it the unchosen ones. Mask 5 lists
        // groups 0 and 2; mask 33 (32 + 1) lists groups 1 to 4 for the "not" form.
        if (set == other)
            continue;
        for (int id : eventGroupIds(g))
            list += QString::number(id) + QStringLiteral(", ");
    }
    // The closing 0 follows the last comma and also keeps the list valid when no ids were added.
    if (other)
        return QStringLiteral("not (event_id in ( ") + list + QStringLiteral("0))");
    return QStringLiteral("event_id in ( ") + list + QStringLiteral("0)");
}

void TfmTerminalLogFilterDialog::showFilterButton(QAbstractButton* button, int mask)
{
    if (!button)
        return;
    const QString hint = Translate(QStringLiteral("Фильтрация"));
    const int textWidth = button->fontMetrics().horizontalAdvance(hint);
    // Measured from the caption even when icons will be shown, so the width does not depend on the
    // mask. A caption of 70 pixels on a button 25 high gives 100 + 50 = 150.
    button->resize(qMax(textWidth, 100) + 2 * button->height(), button->height());
    button->setToolTip(hint);
    if (mask < kAllEventGroups) {
        button->setText(QString());
        const QPixmap glyph = eventsFilterGlyph(mask);
        button->setIcon(glyph.isNull() ? QIcon() : QIcon(glyph));
        // A null pixmap has an empty size, so a normal icon size is set instead.
        button->setIconSize(glyph.isNull() ? QSize(16, 16) : glyph.size());
    } else {
        button->setText(hint);
        button->setIcon(QIcon());
    }
}

// Bits beyond the group buttons are ignored, so getMask does not return them afterwards.
void TfmTerminalLogFilterDialog::setMask(int mask)
{
    const QList<QToolButton*> buttons = groupButtons();
    for (int g = 0; g < kEventGroupCount; ++g)
        buttons[g]->setChecked(mask & (1 << g));
}

int TfmTerminalLogFilterDialog::getMask() const
{
    int mask = 0;
    const QList<QToolButton*> buttons = groupButtons();
    for (int g = 0; g < kEventGroupCount; ++g)
        if (buttons[g]->isChecked())
            mask |= 1 << g;
    return mask;
}

void TfmTerminalLogFilterDialog::setAllGroups(bool pressed)
{
    for (QToolButton* b : groupButtons())
        b->setChecked(pressed);
}

// The check comes before accept(), so an empty choice leaves the dialog open. The button handlers
// call this inside Guarded.
void TfmTerminalLogFilterDialog::apply()
{
    if (getMask() == 0)
        throw Error(Translate(QStringLiteral("Выберите хотя бы один из типов событий.")));
    accept();
}

// Replaces whatever was checked below with one group: group 3 gives mask 8. The empty-choice check
// in apply() then passes.
void TfmTerminalLogFilterDialog::quickChoice(int group)
{
    setMask(1 << group);
    apply();
}

// Checking every group amounts to no filter, as getFilterText returns an empty string for the full
// mask.
void TfmTerminalLogFilterDialog::clearFilterClick()
{
    setAllGroups(true);
    apply();
}

void TfmTerminalLogFilterDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is dealt with here and not passed on; other keys, such as Enter for the default
    // button, go to QDialog.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zx

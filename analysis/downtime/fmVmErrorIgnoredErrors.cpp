/*
 * Lets the user split error texts between two sorted lists, the ignored ones on the left and the
 * rest on the right. The caller hands in the ignored texts before showing the dialog; shortly
 * after the first show the right list is filled from Candidates, minus what is already on the
 * left. The buttons and double clicks then move texts across through two shared helpers, one for a
 * single row and one for a whole list. The lists themselves hold the state, so ignored() simply
 * reads the left one back.
 */
#include "analysis/downtime/fmVmErrorIgnoredErrors.h"

#include "core/gui/FormTranslator.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {

// Sorting stays on, so a text added later lands at its sorted place and not at the end; code that
// adds an item can't assume its row.
QListWidget* sortedList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSortingEnabled(true);
    return list;
}

QPushButton* button(QWidget* parent, const char* text, const char* name)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default, so a focused one would take Enter; with this off,
    // Enter stays with OK.
    b->setAutoDefault(false);
    return b;
}

// Copies the texts out, so the result outlives a clear() of the list.
QStringList itemsOf(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Clamps to the last row: asked for row 4 when four items remain, it selects row 3. An empty list
// is left alone.
void selectRow(QListWidget* list, int row)
{
    if (list->count() == 0)
        return;
    list->setCurrentRow(std::min(row, list->count() - 1));
}

} // namespace

TfmVmErrorIgnoredErrors::TfmVmErrorIgnoredErrors(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVmErrorIgnoredErrors"));
    setWindowTitle(QStringLiteral("Игнорируемые ошибки"));
    list1 = sortedList(this, "list1");
    list2 = sortedList(this, "list2");
    btLeft = button(this, "<", "btLeft");
    btRight = button(this, ">", "btRight");
    btAllLeft = button(this, "<<", "btAllLeft");
    btAllRight = button(this, ">>", "btAllRight");
    btSwap = button(this, "<->", "btSwap");
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {btLeft, btRight, btAllLeft, btAllRight, btSwap})
        middle->addWidget(b);
    middle->addStretch(1);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral(" Игнорируемые ошибки"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral(" Прочие ошибки"), this), 0, 2);
    lists->addWidget(list1, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(list2, 1, 2);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(620, 380);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btLeft, &QPushButton::clicked, this, [this] { moveLeft(); });
    connect(btRight, &QPushButton::clicked, this, [this] { moveRight(); });
    connect(btAllLeft, &QPushButton::clicked, this, [this] { moveAllLeft(); });
    connect(btAllRight, &QPushButton::clicked, this, [this] { moveAllRight(); });
    connect(btSwap, &QPushButton::clicked, this, [this] { swapLists(); });
    // The double click has already made the item current and selected, which is what
    // moveSelected() requires.
    connect(list2, &QListWidget::itemDoubleClicked, this, [this] { moveLeft(); });
    connect(list1, &QListWidget::itemDoubleClicked, this, [this] { moveRight(); });
    TranslateComponent(this);
}

// Replaces the left list only. Call it before the dialog is shown, since fillOthers() subtracts
// whatever the left list holds when it runs.
void TfmVmErrorIgnoredErrors::setIgnored(const QStringList& ignored)
{
    list1->clear();
    list1->addItems(ignored);
}

QStringList TfmVmErrorIgnoredErrors::ignored() const
{
    return itemsOf(list1);
}

void TfmVmErrorIgnoredErrors::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_filled)
        return;
    // The short delay lets the window appear before Candidates runs. With this as the context
    // object, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(10, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        fillOthers();
        QApplication::restoreOverrideCursor();
    });
}

void TfmVmErrorIgnoredErrors::fillOthers()
{
    // Keeps a later show from refilling the right list and undoing the user's moves.
    m_filled = true;
    list2->clear();
    const QStringList left = itemsOf(list1);
    QStringList others;
    if (Candidates)
        for (const QString& text : Candidates())
            if (!left.contains(text, Qt::CaseInsensitive) && !others.contains(text))
                others << text;
    list2->addItems(others);
    selectRow(list1, 0);
    selectRow(list2, 0);
}

// Moves the current row only if it is also selected, as a list can have a current item with no
// selection.
void TfmVmErrorIgnoredErrors::moveSelected(QListWidget* from, QListWidget* to)
{
    const int row = from->currentRow();
    if (row < 0 || !from->currentItem() || !from->currentItem()->isSelected())
        return;
    const QString text = from->currentItem()->text();
    // takeItem() hands over ownership, so the item is deleted here; its text had to be copied
    // first.
    delete from->takeItem(row);
    to->addItem(text);
    // The next item has slid into the freed row, so repeated clicks walk down the list. After
    // removing row 2 of three, the clamp gives row 1.
    selectRow(from, row);
    // Sorting decided where the text went, so it is looked up by its text to be made current.
    const QList<QListWidgetItem*> moved = to->findItems(text, Qt::MatchExactly);
    if (!moved.isEmpty())
        to->setCurrentItem(moved.first());
}

void TfmVmErrorIgnoredErrors::moveAll(QListWidget* from, QListWidget* to)
{
    // A current row in the target stays with its item; only a target without one gets its first
    // row selected.
    const bool hadSelection = to->currentRow() >= 0;
    to->addItems(itemsOf(from));
    from->clear();
    if (!hadSelection)
        selectRow(to, 0);
}

void TfmVmErrorIgnoredErrors::moveLeft()
{
    moveSelected(list2, list1);
}

void TfmVmErrorIgnoredErrors::moveRight()
{
    moveSelected(list1, list2);
}

void TfmVmErrorIgnoredErrors::moveAllLeft()
{
    moveAll(list2, list1);
}

void TfmVmErrorIgnoredErrors::moveAllRight()
{
    moveAll(list1, list2);
}

// Both lists are copied before either is cleared. Each row number travels with its texts: they
// sort the same way on the other side, so row 2 on the right becomes row 2 on the left. A row of
// -1 means nothing was current, and that side is left without a choice.
void TfmVmErrorIgnoredErrors::swapLists()
{
    const QStringList left = itemsOf(list1);
    const QStringList right = itemsOf(list2);
    const int leftRow = list1->currentRow();
    const int rightRow = list2->currentRow();
    list1->clear();
    list2->clear();
    list1->addItems(right);
    list2->addItems(left);
    if (rightRow >= 0)
        selectRow(list1, rightRow);
    if (leftRow >= 0)
        selectRow(list2, leftRow);
}

} // namespace zx

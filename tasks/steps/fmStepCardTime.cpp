#include "tasks/steps/fmStepCardTime.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "tasks/steps/StepCardRows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

constexpr int kBadRole = Qt::UserRole + 1;

// Edits a time through the mask "99:99"; Enter on a wrong time warns and
// keeps the editor open.
class TStepTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("edTime"));
        edit->setInputMask(QStringLiteral("99:99;_"));
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
        static_cast<QLineEdit*>(editor)->setCursorPosition(0);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString typed = static_cast<QLineEdit*>(editor)->displayText();
        try {
            model->setData(index, StepCardTimeChecked(typed), Qt::EditRole);
            model->setData(index, false, kBadRole);
        } catch (const Error&) {
            model->setData(index, typed, Qt::EditRole);
            model->setData(index, true, kBadRole);
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* edit = qobject_cast<QLineEdit*>(object);
                if (edit) {
                    try {
                        StepCardTimeChecked(edit->displayText());
                    } catch (const Error& e) {
                        ShowWarning(e.message());
                        return true;
                    }
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

std::function<int(TfmStepCardTime&)>& TfmStepCardTime::execDialog()
{
    static std::function<int(TfmStepCardTime&)> exec = [](TfmStepCardTime& d) { return d.exec(); };
    return exec;
}

TfmStepCardTime::TfmStepCardTime(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmStepCardTime"));
    setWindowTitle(QStringLiteral("Время запуска"));
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setItemDelegate(new TStepTimeDelegate(list));
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    middle->addWidget(list, 1);
    auto* side = new QVBoxLayout;
    btAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btAdd->setObjectName(QStringLiteral("btAdd"));
    btDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    side->addWidget(btAdd);
    side->addWidget(btDelete);
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    resize(260, 300);

    connect(btAdd, &QPushButton::clicked, this, [this] { addClick(); });
    connect(btDelete, &QPushButton::clicked, this, [this] { deleteClick(); });
    auto* del = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), list);
    del->setContext(Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, [this] { deleteClick(); });
    connect(btOk, &QPushButton::clicked, this, [this] {
        if (acceptTimes())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

void TfmStepCardTime::setTimesText(const QString& text)
{
    list->clear();
    for (const QString& part : text.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        auto* item = new QListWidgetItem(part.trimmed(), list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        try {
            item->setText(StepCardTimeChecked(item->text()));
        } catch (const Error&) {
            item->setData(kBadRole, true);
        }
    }
    sortTimes();
}

QStringList TfmStepCardTime::times() const
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void TfmStepCardTime::addClick()
{
    auto* item = new QListWidgetItem(QString(), list);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kBadRole, false);
    list->setCurrentItem(item);
    list->editItem(item);
}

void TfmStepCardTime::deleteClick()
{
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    // A time being added goes with its editor.
    delete item;
}

bool TfmStepCardTime::acceptTimes()
{
    // An open editor hands its text over before the list is looked at.
    const QModelIndex current = list->currentIndex();
    if (QWidget* editor = current.isValid() ? list->indexWidget(current) : nullptr) {
        list->itemDelegate()->setModelData(editor, list->model(), current);
        QMetaObject::invokeMethod(list, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->text().isEmpty()) {
            // A time added and left blank reads as midnight, as blanks do.
            item->setText(QStringLiteral("00:00"));
            item->setData(kBadRole, false);
        }
        if (item->data(kBadRole).toBool()) {
            ShowWarning(QStringLiteral("Неверное время."));
            list->setCurrentItem(item);
            list->editItem(item);
            return false;
        }
    }
    sortTimes();
    return true;
}

void TfmStepCardTime::sortTimes()
{
    list->sortItems(Qt::AscendingOrder);
}

bool TfmStepCardTime::editTimes(QWidget* parent, QString& text)
{
    TfmStepCardTime dialog(parent);
    dialog.setTimesText(text);
    if (execDialog()(dialog) != QDialog::Accepted)
        return false;
    const QString chosen = StepCardTimesText(dialog.times());
    if (chosen == text)
        return false;
    text = chosen;
    return true;
}

} // namespace zx

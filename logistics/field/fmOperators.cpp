/*
 * Edits eight employee choices, one general and seven for week days, in a private one-row data set
 * that stands between the editors and the point record. setRecord builds and fills that copy,
 * edButtonClick changes it and redisplays it, and saveValues carries the differences back.
 * m_changed links these steps: a choice or a clearing sets it, and accept and reject consult it to
 * decide whether to save or to ask. The point is put into edit state at most, never posted here.
 */
#include "logistics/field/fmOperators.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

const int kOperatorNameSize = 150;

// Indexed like the editors: 0 is the general employee, 1 to 7 are Monday to Sunday.
const char* const kOperatorCaptions[] = {"Сотрудник:", "Понедельник:", "Вторник:", "Среда:", "Четверг:",
                                 "Пятница:", "Суббота:", "Воскресенье:"};

// Compares as text, so one function serves both the name and the id fields. Two nulls are equal,
// but null and an empty string are not, so saveValues writes that difference.
bool operatorSameValue(const TField* a, const TField* b)
{
    if (a->isNull() || b->isNull())
        return a->isNull() == b->isNull();
    return a->asString() == b->asString();
}

} // namespace

TfmOperators::TfmOperators(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmOperators"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    const QIcon icons[] = {
        QIcon::fromTheme(QStringLiteral("document-open"), style()->standardIcon(QStyle::SP_DirOpenIcon)),
        QIcon::fromTheme(QStringLiteral("document-properties"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
        QIcon::fromTheme(QStringLiteral("edit-clear"), style()->standardIcon(QStyle::SP_DialogResetButton))};
    const char* const tips[] = {"Выбрать", "Открыть", "Очистить"};
    for (int i = 0; i < 8; ++i) {
        if (i == 1) {
            auto* heading = new QLabel(Translate(QStringLiteral("Исключения")), this);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            grid->addWidget(heading, row++, 0, 1, 5);
        }
        grid->addWidget(new QLabel(Translate(QString::fromUtf8(kOperatorCaptions[i])), this), row, 0);
        auto* e = new QLineEdit(this);
        e->setObjectName(i == 0 ? QStringLiteral("edEmployee") : QStringLiteral("ed") + QString::number(i));
        e->setReadOnly(true);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 36);
        ed[size_t(i)] = e;
        grid->addWidget(e, row, 1);
        for (int b = 0; b < 3; ++b) {
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("bt%1_%2").arg(i).arg(b));
            button->setIcon(icons[b]);
            button->setToolTip(Translate(QString::fromUtf8(tips[b])));
            bt[size_t(i)][size_t(b)] = button;
            grid->addWidget(button, row, 2 + b);
            // i and b are captured by value because the click comes after the loop has ended.
            connect(button, &QToolButton::clicked, this, [this, i, b] { Guarded([&] { edButtonClick(i, b); }); });
        }
        ++row;
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { accept(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { reject(); }); });
    setFixedSize(sizeHint());
}

// With prefix "operator1", index 0 gives operator1_employee and index 3 gives
// operator1_3_employee, whose id field is operator1_3_employee_id.
QString TfmOperators::nameField(int index) const
{
    return index == 0 ? m_prefix + QStringLiteral("_employee")
                      : m_prefix + u'_' + QString::number(index) + QStringLiteral("_employee");
}

void TfmOperators::setRecord(TDataSet* point, const QString& prefix)
{
    m_point = point;
    m_prefix = prefix;
    // The field names depend on the prefix, so the copy is closed and its fields are rebuilt on
    // each call before its single row is appended.
    values.close();
    values.clearFields();
    for (int i = 0; i < 8; ++i) {
        values.addField(nameField(i), TFieldType::String, kOperatorNameSize);
        values.addField(idField(i), TFieldType::Integer);
    }
    values.open();
    values.append();
    for (int i = 0; i < values.fieldCount(); ++i) {
        TField* f = values.field(i);
        // A field the point lacks is treated like a null one: the copy's field stays null, and
        // saveValues later skips it for want of a target.
        const TField* source = point ? point->findField(f->fieldName()) : nullptr;
        if (!source || source->isNull())
            f->clear();
        else if (f->dataType() == TFieldType::Integer)
            f->setAsInteger(source->asInteger());
        else
            f->setAsString(source->asString().left(kOperatorNameSize));
    }
    values.post();
    showValues();
    m_changed = false;
}

void TfmOperators::showValues()
{
    for (int i = 0; i < 8; ++i) {
        const TField* name = values.fieldByName(nameField(i));
        ed[size_t(i)]->setText(name->isNull() ? QString() : name->asString());
    }
}

// Must run before a field of the copy is set, since setRecord leaves the row posted. It does
// nothing when the row is already being edited, so several clicks share one edit that saveValues
// posts.
void TfmOperators::editValues()
{
    if (values.isEditing())
        return;
    if (values.isEmpty())
        values.append();
    else
        values.edit();
}

void TfmOperators::edButtonClick(int index, int button)
{
    TField* id = values.fieldByName(idField(index));
    TField* name = values.fieldByName(nameField(index));
    switch (button) {
    case 0: {
        // The choice starts from the current employee, with 0 standing for none; a false answer
        // returns before the copy is touched.
        int chosen = id->isNull() ? 0 : id->asInteger();
        QString chosenName = name->isNull() ? QString() : name->asString();
        if (!ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiEmployee")), this,
                              QStringLiteral("tbEmployee"), QStringLiteral("name"), QString(),
                              QStringLiteral("Сотрудник"), chosen, chosenName))
            return;
        editValues();
        if (chosen > 0)
            id->setAsInteger(chosen);
        else
            id->clear();
        if (chosenName.isEmpty())
            name->clear();
        else
            name->setAsString(chosenName);
        m_changed = true;
        break;
    }
    case 1:
        if (!id->isNull() && id->asInteger() > 0)
            if (TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiEmployeeCard")))
                card->open({}, QString::number(id->asInteger()), true);
        // Opening the card alters no value, so this leaves without a redisplay and without setting
        // m_changed.
        return;
    case 2:
        if (id->isNull())
            return;
        editValues();
        id->clear();
        name->clear();
        m_changed = true;
        break;
    default:
        return;
    }
    showValues();
}

void TfmOperators::saveValues()
{
    if (values.isEditing())
        values.post();
    m_changed = false;
    // An empty point that is in edit state still passes, so a record being appended gets its
    // operators.
    if (!m_point || (m_point->isEmpty() && !m_point->isEditing()))
        return;
    for (int i = 0; i < values.fieldCount(); ++i) {
        const TField* f = values.field(i);
        TField* target = m_point->findField(f->fieldName());
        if (!target || operatorSameValue(f, target))
            continue;
        // Edit state is entered at the first real difference, so a point that already matches the
        // copy stays in browse state.
        if (!m_point->isEditing())
            m_point->edit();
        if (f->isNull())
            target->clear();
        else
            target->setValue(f->value());
    }
}

// saveValues comes before QDialog::accept, so an exception thrown by it leaves the dialog open.
void TfmOperators::accept()
{
    if (m_changed)
        saveValues();
    QDialog::accept();
}

// Yes saves and closes as accepted, No drops the copy and leaves the point untouched, Cancel
// returns to the dialog. When Guarded answers false for the save, the dialog stays open as well.
void TfmOperators::reject()
{
    if (m_changed) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        if (answer == idYes) {
            if (!Guarded([this] { saveValues(); }))
                return;
            QDialog::accept();
            return;
        }
    }
    QDialog::reject();
}

void EditPointOperators(TDataSet& point, const QString& prefix, const QString& caption)
{
    // An open modal window is preferred as parent, so the dialog stacks above it.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    TfmOperators dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setRecord(&point, prefix);
    // The result of exec is not needed: any saving into the point has happened by the time it
    // returns.
    dialog.exec();
}

} // namespace zx

/*
 * Edits eight arrival times through masked line editors backed by a private one-row data set.
 * Typing goes through edChange into the copy at once, edValidate later replaces the raw text with
 * a checked time, and saveValues validates all editors again before writing the differences to the
 * point. Two flags steer this: m_loading silences edChange while code itself sets an editor's
 * text, and m_changed makes reject ask before closing. setRecord must come first, as it supplies
 * both the row and the target.
 */
#include "logistics/field/fmPointSheduleTime.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "logistics/LogisticsServices.h"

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

// Length of a time such as "09:30"; setRecord cuts longer stored text to it, so "09:30:00" loads
// as "09:30".
const int kSheduleTimeSize = 5;

const char* const kSheduleTimeCaptions[] = {"Прибытие оператора:", "Понедельник:", "Вторник:", "Среда:", "Четверг:",
                                 "Пятница:", "Суббота:", "Воскресенье:"};

// Gives the same empty text for a missing field and for a null one, so callers treat both as no
// time.
QString sheduleTimeText(const TField* f)
{
    return f && !f->isNull() ? f->asString() : QString();
}

} // namespace

QString TfmPointSheduleTime::fieldName(int index)
{
    return index == 0 ? QStringLiteral("shedule_time") : QStringLiteral("shedule_time_") + QString::number(index);
}

TfmPointSheduleTime::TfmPointSheduleTime(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmPointSheduleTime"));
    setWindowTitle(Translate(QStringLiteral("Время обслуживания торговой точки")));
    // The field names are fixed, so the copy is built once here and setRecord only empties and
    // refills it.
    for (int i = 0; i < 8; ++i)
        values.addField(fieldName(i), TFieldType::String, kSheduleTimeSize);
    values.open();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == 1) {
            auto* heading = new QLabel(Translate(QStringLiteral("Исключения")), this);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            grid->addWidget(heading, row++, 0, 1, 3);
        }
        grid->addWidget(new QLabel(Translate(QString::fromUtf8(kSheduleTimeCaptions[i])), this), row, 0);
        auto* e = new QLineEdit(this);
        e->setObjectName(i == 0 ? QStringLiteral("edTime") : QStringLiteral("ed") + QString::number(i));
        e->setInputMask(QStringLiteral("99:99"));
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 24);
        ed[size_t(i)] = e;
        grid->addWidget(e, row, 1);
        auto* clear = new QToolButton(this);
        clear->setObjectName(QStringLiteral("btClear") + QString::number(i));
        clear->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear"), style()->standardIcon(QStyle::SP_DialogResetButton)));
        clear->setToolTip(Translate(QStringLiteral("Очистить")));
        btClear[size_t(i)] = clear;
        grid->addWidget(clear, row, 2);
        ++row;
        connect(e, &QLineEdit::textChanged, this, [this, i] { edChange(i); });
        // With an input mask, Qt emits editingFinished only when the text satisfies the mask, so a
        // half-typed time is not checked on leaving the editor; saveValues runs edValidate for
        // that case.
        connect(e, &QLineEdit::editingFinished, this, [this, i] { edValidate(i); });
        connect(clear, &QToolButton::clicked, this, [this, i] { edButtonClick(i); });
    }
    grid->setColumnStretch(3, 1);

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

void TfmPointSheduleTime::setRecord(TDataSet* point)
{
    m_point = point;
    values.emptyTable();
    values.append();
    for (int i = 0; i < 8; ++i) {
        TField* f = values.field(i);
        const QString text = point ? sheduleTimeText(point->findField(fieldName(i))) : QString();
        if (text.isEmpty())
            f->clear();
        else
            f->setAsString(text.left(kSheduleTimeSize));
    }
    values.post();
    // setText emits textChanged, which leads to edChange; without the flag, loading would write
    // back into the copy.
    m_loading = true;
    for (int i = 0; i < 8; ++i)
        showField(i);
    m_loading = false;
    m_changed = false;
}

void TfmPointSheduleTime::showField(int index)
{
    ed[size_t(index)]->setText(sheduleTimeText(values.field(index)));
}

void TfmPointSheduleTime::setField(int index, const QString& text)
{
    TField* f = values.field(index);
    // Equal text returns before the row is put into edit state, so a repeated value costs nothing.
    if (sheduleTimeText(f) == text)
        return;
    if (!values.isEditing()) {
        if (values.isEmpty())
            values.append();
        else
            values.edit();
    }
    if (text.isEmpty())
        f->clear();
    else
        f->setAsString(text);
}

void TfmPointSheduleTime::edChange(int index)
{
    if (m_loading)
        return;
    // The mask shows blanks where nothing was typed: an editor with no digit
    // left holds no time.
    const QString shown = ed[size_t(index)]->displayText();
    bool digits = false;
    for (QChar c : shown)
        digits = digits || c.isDigit();
    // A partly typed time is stored as displayed, blanks included, until edValidate replaces it.
    setField(index, digits ? shown : QString());
    m_changed = true;
}

void TfmPointSheduleTime::edValidate(int index)
{
    // edChange has already stored typed text in the copy, so the two differ only when validation
    // altered it; then both the copy and the editor take the validated time.
    const QString time = ValidateSheduleTime(ed[size_t(index)]->displayText());
    if (time == sheduleTimeText(values.field(index)))
        return;
    setField(index, time);
    m_changed = true;
    m_loading = true;
    showField(index);
    m_loading = false;
}

void TfmPointSheduleTime::edButtonClick(int index)
{
    const bool wasNull = values.field(index)->isNull();
    if (!wasNull) {
        setField(index, QString());
        m_changed = true;
    }
    // The editor is redrawn even if the field was already null, which resets it to the blank mask.
    m_loading = true;
    showField(index);
    m_loading = false;
}

void TfmPointSheduleTime::saveValues()
{
    // What is still in an editor counts as left: a time is never saved
    // unvalidated.
    for (int i = 0; i < 8; ++i)
        edValidate(i);
    if (values.isEditing())
        values.post();
    m_changed = false;
    if (!m_point || (m_point->isEmpty() && !m_point->isEditing()))
        return;
    for (int i = 0; i < 8; ++i) {
        TField* target = m_point->findField(fieldName(i));
        if (!target)
            continue;
        const QString text = sheduleTimeText(values.field(i));
        // The null test catches a target holding an empty string: both texts are "", but isNull()
        // is false while text.isEmpty() is true, so the target is still cleared to null.
        if (sheduleTimeText(target) == text && target->isNull() == text.isEmpty())
            continue;
        if (!m_point->isEditing())
            m_point->edit();
        if (text.isEmpty())
            target->clear();
        else
            target->setAsString(text);
    }
}

// Saves even when nothing was typed, so times loaded from the point also pass through validation.
void TfmPointSheduleTime::accept()
{
    saveValues();
    QDialog::accept();
}

// Yes saves and closes as accepted, No discards the copy, Cancel keeps the dialog open, as does a
// false answer from Guarded.
void TfmPointSheduleTime::reject()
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

void EditPointSheduleTime(TDataSet& point, QWidget* parent)
{
    TfmPointSheduleTime dialog(parent);
    dialog.setRecord(&point);
    // The dialog keeps only a pointer to point, which is valid here because exec returns before
    // the dialog goes out of scope.
    dialog.exec();
}

} // namespace zx

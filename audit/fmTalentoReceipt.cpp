/*
 * Edits the byte record of one drink through a list with one editor per field. setRecord() spreads
 * the bytes over the editors and rebuild() folds the editors back into bytes, starting from the
 * kept record. shownRecord is the state that counts as unchanged, and reject() compares against it
 * to decide whether to ask about saving. The drink type only hides or shows rows: hidden fields
 * are still read by rebuild(). The outcome is left in record and accepted.
 */
#include "audit/fmTalentoReceipt.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Format.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

TfmTalentoReceipt::TfmTalentoReceipt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmTalentoReceipt"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(520, 520);

    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    for (int t = 0; t < kTalentoDrinkTypeCount; ++t)
        cbType->addItem(TalentoDrinkTypeName(t), t);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Тип напитка:"), this));
    typeRow->addWidget(cbType, 1);

    trFields = new QTreeWidget(this);
    trFields->setObjectName(QStringLiteral("trFields"));
    trFields->setColumnCount(2);
    trFields->setHeaderHidden(true);
    trFields->setRootIsDecorated(false);
    trFields->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    trFields->setColumnWidth(1, 150);
    const auto& fields = TalentoDrinkFields();
    // Both vectors are indexed by the field's own number, not by its place in the list, so each
    // number must stay below kTalentoDrinkFieldCount.
    m_editors.resize(kTalentoDrinkFieldCount, nullptr);
    m_rows.resize(kTalentoDrinkFieldCount, nullptr);
    for (const TTalentoDrinkFieldInfo& info : fields) {
        auto* item = new QTreeWidgetItem(trFields, {Translate(info.caption)});
        QWidget* editor = nullptr;
        // A field without named values gets a free text line, one with them a list whose item data
        // holds the value to store.
        if (info.items.empty()) {
            auto* line = new QLineEdit(trFields);
            line->setToolTip(TalentoDrinkFieldHint(info));
            editor = line;
            const TTalentoDrinkField field = info.field;
            connect(line, &QLineEdit::editingFinished, this, [field, line] {
                bool ok = false;
                const int v = line->text().trimmed().toInt(&ok);
                // Moves a finished number to the value the field allows. Text that is not a number
                // stays as typed.
                if (ok && TalentoSnapDrinkValue(field, v) != v)
                    line->setText(QString::number(TalentoSnapDrinkValue(field, v)));
            });
        } else {
            auto* list = new QComboBox(trFields);
            for (const TTalentoDrinkItem& i : info.items)
                list->addItem(Translate(i.text), i.value);
            editor = list;
        }
        editor->setObjectName(QStringLiteral("ed%1").arg(int(info.field)));
        editor->installEventFilter(this);
        trFields->setItemWidget(item, 1, editor);
        m_editors[size_t(info.field)] = editor;
        m_rows[size_t(info.field)] = item;
    }
    connect(trFields, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { rowChanged(current); });
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { typeChanged(); });

    edHint = new QPlainTextEdit(this);
    edHint->setObjectName(QStringLiteral("edHint"));
    edHint->setReadOnly(true);
    edHint->setMaximumHeight(60);

    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { okClick(); }); });
    // Connected to the override, so Cancel asks about changes just as Esc does.
    connect(btCancel, &QPushButton::clicked, this, &TfmTalentoReceipt::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(typeRow);
    layout->addWidget(trFields, 1);
    layout->addWidget(edHint);
    layout->addLayout(buttons);
    TranslateComponent(this);
    // The combo box took its first item before its signal was connected, so the rows' visibility
    // has to be set once by hand.
    typeChanged();
}

void TfmTalentoReceipt::setRecord(const QByteArray& bytes)
{
    record = bytes;
    // A short record is filled up with zero bytes so that the fixed offsets can be read; a longer
    // one is not cut.
    if (record.size() < kTalentoDrinkSize)
        record.append(QByteArray(kTalentoDrinkSize - record.size(), '\0'));
    shownRecord = record;
    accepted = false;
    const int type = quint8(record[6]);
    {
        // Keeps typeChanged() from running before the fields are filled; it is called once below.
        // A type the list does not have gives index -1, which leaves the box without a choice.
        const QSignalBlocker block(cbType);
        cbType->setCurrentIndex(cbType->findData(type));
    }
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields()) {
        const int v = TalentoDrinkValue(record, info.field);
        if (auto* list = qobject_cast<QComboBox*>(editor(info.field))) {
            int at = list->findData(v);
            if (at < 0) {
                // A value the list does not name is shown and kept as it is.
                list->addItem(QString::number(v), v);
                at = list->count() - 1;
            }
            list->setCurrentIndex(at);
        } else {
            setFieldText(info.field, QString::number(v));
        }
    }
    typeChanged();
    // What the editors make of the record is what counts as unchanged.
    shownRecord = rebuild();
}

// For a list the text must equal an item's caption. An unknown one clears the choice, and
// rebuild() then takes the field's value from the record.
void TfmTalentoReceipt::setFieldText(TTalentoDrinkField field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor(field)))
        line->setText(text);
    else if (auto* list = qobject_cast<QComboBox*>(editor(field)))
        list->setCurrentIndex(list->findText(text));
}

QString TfmTalentoReceipt::fieldText(TTalentoDrinkField field) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor(field)))
        return line->text();
    if (auto* list = qobject_cast<QComboBox*>(editor(field)))
        return list->currentText();
    return QString();
}

bool TfmTalentoReceipt::fieldShown(TTalentoDrinkField field) const
{
    // Tells whether the type hides the row, regardless of whether the dialog itself is on screen.
    return !row(field)->isHidden();
}

void TfmTalentoReceipt::typeChanged()
{
    // -1 stands for no chosen type, as after loading a record whose type is not listed.
    const int type = cbType->currentIndex() < 0 ? -1 : cbType->currentData().toInt();
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields())
        row(info.field)->setHidden(!TalentoDrinkFieldShown(info.field, type));
}

void TfmTalentoReceipt::snapSteps()
{
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields()) {
        // Only fields with a step of 5 are handled here. They must be plain text lines without
        // named values, because the cast below is used unchecked.
        if (info.step != 5)
            continue;
        auto* line = qobject_cast<QLineEdit*>(editor(info.field));
        bool ok = false;
        const int v = line->text().trimmed().toInt(&ok);
        if (ok && TalentoSnapDrinkValue(info.field, v) != v)
            line->setText(QString::number(TalentoSnapDrinkValue(info.field, v)));
    }
}

void TfmTalentoReceipt::rowChanged(QTreeWidgetItem* current)
{
    // Numbers are snapped here too, as the current row can change without an editor having
    // reported that it is finished.
    snapSteps();
    QString hint;
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields())
        if (row(info.field) == current)
            hint = TalentoDrinkFieldHint(info);
    edHint->setPlainText(hint);
}

// Focus entering an editor does not by itself make its row current, so this does it, and
// rowChanged() then shows the matching hint. The event is passed on, so the editor still gets its
// focus.
bool TfmTalentoReceipt::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (size_t n = 0; n < m_editors.size(); ++n)
            if (m_editors[n] == watched)
                trFields->setCurrentItem(m_rows[n]);
    return QDialog::eventFilter(watched, event);
}

QByteArray TfmTalentoReceipt::rebuild() const
{
    // Indexed by field number like the editors; a number no listed field uses stays 0.
    std::vector<int> values(kTalentoDrinkFieldCount, 0);
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields()) {
        int v = 0;
        if (auto* list = qobject_cast<QComboBox*>(editor(info.field))) {
            // A list without a choice keeps the value already in the record.
            v = list->currentIndex() < 0 ? TalentoDrinkValue(record, info.field) : list->currentData().toInt();
        } else {
            v = StrToInt(qobject_cast<QLineEdit*>(editor(info.field))->text().trimmed());
            // The editor's range: a byte never takes more than it holds.
            v = std::clamp(v, info.minimum, info.maximum);
        }
        values[size_t(info.field)] = v;
    }
    // Without a chosen type, nullopt is passed on instead of an invented number.
    const std::optional<int> type =
        cbType->currentIndex() < 0 ? std::nullopt : std::optional<int>(cbType->currentData().toInt());
    return TalentoRebuildDrink(record, type, values);
}

void TfmTalentoReceipt::okClick()
{
    // Runs first because it may raise: record and accepted are then unchanged and the dialog stays
    // open. For a field with the range 0 to 255, a typed 300 arrives here as 255.
    record = rebuild();
    shownRecord = record;
    accepted = true;
    done(Accepted);
}

void TfmTalentoReceipt::reject()
{
    QByteArray now;
    // When the editors cannot be read back, the error is shown and the dialog stays open.
    if (!Guarded([&] { now = rebuild(); }))
        return;
    if (now != shownRecord) {
        // Cancel returns to the dialog, Yes takes the rebuilt record and closes as accepted, No
        // closes as rejected with the record as it was.
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        if (answer == idCancel)
            return;
        accepted = answer == idYes;
        if (accepted)
            record = now;
    } else {
        accepted = false;
    }
    // done() is called directly because closing this way can still end in acceptance.
    done(accepted ? Accepted : Rejected);
}

} // namespace zx

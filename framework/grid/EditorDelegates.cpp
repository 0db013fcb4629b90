/*
 * Makes, fills and reads back the in-place editors of grid cells, with one delegate class for each
 * kind of value, and draws the kinds whose cells show a check mark or a picture. For an editor,
 * createKindEditor builds the widget, setEditorData loads the cell into it and setModelData hands
 * the result to writeValue. What must survive between loading and saving is kept in dynamic
 * properties of the widget, since the methods are const and one delegate can serve many cells.
 * Check cells toggle in place through editorEvent, and button kinds report presses or open a
 * popup. CreateEditorDelegate maps a kind to its class.
 */
#include "framework/grid/EditorDelegates.h"

#include "core/data/Field.h"
#include "core/gui/GuiCommon.h"
#include "core/gui/PictureLoader.h"
#include "core/gui/dmCommon.h"
#include "core/text/FormatSettings.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/NullableDateEdit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>

#include <climits>
#include <cmath>

namespace zx {

namespace {

const char* const kNullProperty = "zxNull";
// The key behind the text of an extended lookup editor. The line edit shows the description, so
// the key cannot be read back from it.
const char* const kKeyProperty = "zxKey";
// The date belonging to a time being edited, since the time editor has no place for it.
const char* const kDatePartProperty = "zxDatePart";
// The text a spin box showed right after loading. An equal text on saving means the user changed
// nothing.
const char* const kInitialValueProperty = "zxInitialValue";

// The date and time of a value as an item holds it: a day count for fields,
// a date or date-time elsewhere; invalid for Null.
QDateTime valueDateTime(const QVariant& v)
{
    // Callers test the result with isValid(), so Null, unreadable text and values that are no
    // number all arrive there as an invalid date-time.
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QTime:
        // A bare time gets the same date that TTimeDelegate falls back to, so it comes out of a
        // load and a save with an unchanged date.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString:
        return QDateTime::fromString(v.toString(), Qt::ISODate);
    default: {
        bool ok = false;
        // Whatever is left is taken as a day count with the time in its fraction, so a half day
        // stands for 12 hours.
        const double days = v.toDouble(&ok);
        return ok ? DaysToDateTime(days) : QDateTime();
    }
    }
}

bool isIntegerField(const TField* field)
{
    // An item without a dataset field is not taken for an integer, so TSpinDelegate gives it the
    // box for fractions.
    if (!field)
        return false;
    switch (field->dataType()) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
        return true;
    default:
        return false;
    }
}

// A spin box of fractions that reads and writes the user's decimal separator
// and keeps every digit of the value it was given.
class TDecimalSpinBox : public QDoubleSpinBox {
public:
    // QDoubleSpinBox rounds its value to the set number of places, two by default, which would
    // turn 1.2345 into 1.23. Ten places leave room for finer values, and textFromValue keeps the
    // unused ones from showing.
    explicit TDecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) { setDecimals(10); }

    QString textFromValue(double value) const override
    {
        // The shortest form that reads back as the same double, so 0.5 shows as "0.5" and not with
        // ten places. The point is then replaced, giving "0,5" where the separator is a comma.
        QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
        text.replace(u'.', LocaleFormatSettings().decimalSeparator);
        return text;
    }
    double valueFromText(const QString& text) const override
    {
        return NumericTextValue(text, false).toDouble();
    }
    // Both "1 200,50" and "1200.50" are typed: blanks group, either mark is
    // the decimal one.
    QValidator::State validate(QString& input, int& /*pos*/) const override
    {
        // An empty box and a lone minus are steps on the way to a number, and calling them Invalid
        // would block the keystroke.
        if (input.isEmpty() || input == QLatin1String("-"))
            return QValidator::Intermediate;
        for (QChar c : input) {
            // "e" and "+" have to pass because textFromValue itself may write an exponent:
            // 0.0000001 shows as "1e-07".
            if (!c.isDigit() && !c.isSpace() && c != u',' && c != u'.' && c != u'-' && c != u'e' && c != u'E'
                && c != u'+')
                return QValidator::Invalid;
        }
        bool ok = false;
        const double v = TypedNumber(input, &ok);
        if (!ok)
            return QValidator::Intermediate;
        // A number outside the range is Intermediate and not Invalid, because it may be half
        // typed. With a range of 10 to 99, the "5" of "57" has to get through first.
        return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
};

QComboBox* listCombo(QWidget* parent, int rows, bool editable)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(editable);
    combo->setMaxVisibleItems(rows);
    combo->setFrame(false);
    // Without this, Enter in an editable combo would add the typed text to its list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

// ---- Date -----------------------------------------------------------------------

QWidget* TDateDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new TNullableDateEdit(parent);
}

void TDateDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = qobject_cast<TNullableDateEdit*>(editor);
    if (!e)
        return;
    // For Null the date passed on is an invalid one, and setModelData asks isEmpty() for the way
    // back.
    e->setValue(valueDateTime(ItemValue(index)).date());
}

void TDateDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<TNullableDateEdit*>(editor);
    if (!e)
        return;
    if (e->isEmpty()) {
        writeValue(model, index, QVariant());
        return;
    }
    // A date-time keeps its time of day when only its date is edited.
    const QDateTime old = valueDateTime(ItemValue(index));
    // A value of the 5th at 14:30 whose date is changed to the 6th is written as the 6th at 14:30.
    // A cell that was Null has no time to keep and gets midnight.
    const QTime time = old.isValid() ? old.time() : QTime(0, 0);
    writeValue(model, index, QDateTime(e->date(), time));
}

// ---- Time -----------------------------------------------------------------------

QWidget* TTimeDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new QTimeEdit(parent);
    // Both "%1" places are filled by the one arg() call, so ":" gives "HH:mm:ss".
    e->setDisplayFormat(QStringLiteral("HH%1mm%1ss").arg(LocaleFormatSettings().timeSeparator));
    // Null shows as midnight; only a change of the time makes it a value.
    connect(e, &QTimeEdit::timeChanged, e, [e] { e->setProperty(kNullProperty, false); });
    return e;
}

void TTimeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = qobject_cast<QTimeEdit*>(editor);
    if (!e)
        return;
    const QDateTime dt = valueDateTime(ItemValue(index));
    e->setTime(dt.isValid() ? dt.time() : QTime(0, 0));
    // This has to follow setTime, whose timeChanged signal resets the flag. Set earlier, a Null
    // loaded into an editor that showed another time would be saved as midnight.
    e->setProperty(kNullProperty, !dt.isValid());
    e->setProperty(kDatePartProperty, dt.isValid() ? dt.date() : QDate(1899, 12, 30));
}

void TTimeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<QTimeEdit*>(editor);
    if (!e)
        return;
    if (e->property(kNullProperty).toBool()) {
        writeValue(model, index, QVariant());
        return;
    }
    // The date loaded with the cell goes back with the new time, so changing 14:30 to 15:00 stays
    // on the same day. The fallback covers an editor that was never loaded.
    QDate date = e->property(kDatePartProperty).toDate();
    if (!date.isValid())
        date = QDate(1899, 12, 30);
    writeValue(model, index, QDateTime(date, e->time()));
}

// ---- Lookup ---------------------------------------------------------------------

TLookupDelegate::TLookupDelegate(QObject* parent) : TEditorDelegate(parent)
{
    setClearKey(Qt::Key_F8);
}

QString TLookupDelegate::textOfKey(const QVariant& key) const
{
    // Keys are compared as text, so a number 5 from a field finds an item whose key is the string
    // "5". With duplicate keys the first item wins, and a key not in the list is shown as it is.
    const QString k = key.toString();
    for (const TLookupItem& item : m_items) {
        if (item.key.toString() == k)
            return item.text;
    }
    return k;
}

QString TLookupDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // With no items there is nothing to translate, so the value keeps the base's formatting, as
    // Null does.
    if (m_items.isEmpty() || value.isNull())
        return TEditorDelegate::displayText(value, locale);
    return textOfKey(value);
}

QWidget* TLookupDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    QComboBox* combo = listCombo(parent, kDropDownRows, false);
    // The key travels as the entry's user data. setEditorData searches it and setModelData reads
    // it back, so neither depends on the texts being distinct.
    for (const TLookupItem& item : m_items)
        combo->addItem(item.text, item.key);
    return combo;
}

void TLookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const QVariant key = ItemValue(index);
    // Stays -1 for Null and for a key that is not in the list. The combo then shows no choice, and
    // setModelData has to tell the two cases apart.
    int at = -1;
    if (!key.isNull()) {
        const QString k = key.toString();
        for (int i = 0; i < combo->count() && at < 0; ++i) {
            if (combo->itemData(i).toString() == k)
                at = i;
        }
    }
    combo->setCurrentIndex(at);
}

void TLookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const int at = combo->currentIndex();
    if (at < 0) {
        // A key the list does not know stays as it was.
        if (!ItemValue(index).isNull())
            return;
        // Reached when nothing is chosen and the item is Null already. writeValue leaves an
        // unchanged cell alone, so closing the list without a choice starts no edit.
        writeValue(model, index, QVariant());
        return;
    }
    // typedValue turns the key's text into what the field stores: "5" becomes a number in a
    // numeric field, and an empty key becomes Null.
    writeValue(model, index, typedValue(index, combo->itemData(at).toString()));
}

// ---- Memo -----------------------------------------------------------------------

QWidget* TMemoDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new QPlainTextEdit(parent);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next widget as it does in the other editors, instead of putting a tab
    // character into the text.
    e->setTabChangesFocus(true);
    e->setFrameShape(QFrame::Box);
    return e;
}

QSize TMemoDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = TEditorDelegate::sizeHint(option, index);
    // Two lines of text and 4 pixels, so a 16 pixel font gives a height hint of 36, whatever the
    // length of the text.
    size.setHeight(option.fontMetrics.height() * 2 + 4);
    return size;
}

void TMemoDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const
{
    // The editor drops below its cell so that a few lines show while typing.
    QRect r = option.rect;
    // At least five lines and 8 pixels: with a 16 pixel font a 36 pixel cell gets an editor 88
    // pixels high. A cell that is already taller keeps its own height.
    r.setHeight(std::max(r.height(), option.fontMetrics.height() * 5 + 8));
    editor->setGeometry(r);
}

void TMemoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
        e->setPlainText(index.data(Qt::EditRole).toString());
}

void TMemoDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
        const QString text = e->toPlainText();
        // An empty editor stores Null and not an empty string. Text made of blanks or line breaks
        // alone is not empty and is stored as typed.
        writeValue(model, index, text.isEmpty() ? QVariant() : QVariant(text));
    }
}

// ---- Check ----------------------------------------------------------------------

void TCheckDelegate::setValues(const QString& checked, const QString& unchecked)
{
    // Both are compared and stored as text. A numeric field gets its number through typedValue in
    // toggle, so "1" and "0" serve number fields too.
    m_checked = checked;
    m_unchecked = unchecked;
}

bool TCheckDelegate::itemEditable(const QModelIndex& index) const
{
    // Either flag is enough, since a model may offer a check state to click without allowing an
    // editor.
    return index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
}

bool TCheckDelegate::isChecked(const QModelIndex& index) const
{
    // A model that answers the check state role decides the matter alone, and the value is not
    // looked at. Partially checked counts as not checked.
    const QVariant state = index.data(Qt::CheckStateRole);
    if (state.isValid())
        return state.toInt() == Qt::Checked;
    const QVariant v = ItemValue(index);
    if (v.isNull())
        return false;
    // A double is written in its shortest form before the comparison, so 1.0 becomes "1" and
    // matches a checked value of "1".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest) == m_checked;
    return v.toString() == m_checked;
}

bool TCheckDelegate::toggle(QAbstractItemModel* model, const QModelIndex& index)
{
    if (!model || !editingAllowed(index))
        return false;
    // A value that is neither the checked nor the unchecked one, Null included, counts as not
    // checked, so the first toggle stores the checked value.
    const bool on = !isChecked(index);
    // A checkable item is changed through its check state, the same role isChecked prefers, and
    // the model's own answer is returned.
    if (index.flags() & Qt::ItemIsUserCheckable)
        return model->setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    const TFieldCell cell = FieldCellOf(index);
    // A Boolean field is given a bool directly. The checked and unchecked texts play no part in
    // what is written to it.
    if (cell.field && cell.field->dataType() == TFieldType::Boolean)
        writeValue(model, index, on);
    else
        writeValue(model, index, typedValue(index, on ? m_checked : m_unchecked));
    return true;
}

void TCheckDelegate::initKindOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TEditorDelegate::initKindOption(option, index);
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = isChecked(index) ? Qt::Checked : Qt::Unchecked;
    // The check mark stands for the value, so the raw "1" or "0" must not be drawn beside it.
    option->text.clear();
}

bool TCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press has to end inside the cell. Dragging out before letting go cancels the click.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        // The event counts as taken even when toggle refuses, so a click on a cell that cannot
        // change does not go on to other handling.
        toggle(model, index);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // The second click of a double click toggles again; it opens nothing.
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        toggle(model, index);
        return true;
    }
    default:
        return false;
    }
}

// ---- Mask -----------------------------------------------------------------------

QWidget* TMaskDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(TEditorDelegate::createKindEditor(parent, option, index));
    // The delegate's own mask comes first, and the field's edit format fills in when there is
    // none. With neither, the editor stays a plain line edit.
    QString mask = m_mask;
    if (mask.isEmpty()) {
        const TFieldCell cell = FieldCellOf(index);
        if (cell.field)
            mask = cell.field->editFormat();
    }
    if (!mask.isEmpty()) {
        // This has to come before setInputMask, because a line edit with a mask ignores
        // setMaxLength and takes its length from the mask.
        edit->setMaxLength(32767);
        edit->setInputMask(mask);
    }
    return edit;
}

void TMaskDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    if (!edit->inputMask().isEmpty()) {
        // With no place filled the text holds the mask's literals only.
        QLineEdit blank;
        // A blank line edit with the same mask shows what "nothing typed" looks like. For the mask
        // "00.00.0000" both texts are ".." when no digit is filled in, and Null is written instead
        // of the two points.
        blank.setInputMask(edit->inputMask());
        if (edit->text() == blank.text()) {
            writeValue(model, index, QVariant());
            return;
        }
    }
    TEditorDelegate::setModelData(editor, model, index);
}

// ---- Button ---------------------------------------------------------------------

TButtonDelegate::TButtonDelegate(QObject* parent) : TEditorDelegate(parent)
{
    // Button 0 is there from the start with an empty icon, so that buttons added later never take
    // its number.
    m_glyphs.append(QIcon());
}

int TButtonDelegate::addButton(const QIcon& glyph)
{
    // The new button's place in m_glyphs is returned: the first one added gets 1, the next 2.
    m_glyphs.append(glyph);
    return int(m_glyphs.size()) - 1;
}

QWidget* TButtonDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    auto* e = new TButtonEdit(parent);
    // editorGlyphs is asked anew for each editor, and TChooserDelegate overrides it. A button
    // added while an editor is open appears in the next one.
    for (const QIcon& glyph : editorGlyphs())
        e->addButton(glyph);
    e->setTextReadOnly(m_textReadOnly || index.data(ItemReadOnlyRole).toBool());
    const TFieldCell cell = FieldCellOf(index);
    // The limit applies to string fields with a known size. Other fields are left without one,
    // since their size says nothing about typed characters.
    if (cell.field && cell.field->dataType() == TFieldType::String && cell.field->size() > 0)
        e->lineEdit()->setMaxLength(cell.field->size());
    const QString tip = buttonTip();
    if (!tip.isEmpty() && e->button(0)) {
        // A tip means that button 0 is switched off and tells the user why. buttonPressed checks
        // the same tip, and the two have to agree.
        e->button(0)->setEnabled(false);
        e->button(0)->setToolTip(tip);
    }
    // Rows may be inserted, moved or removed while the editor is open. A persistent index follows
    // its row, and a press after the row has gone is dropped.
    const QPersistentModelIndex keep(index);
    connect(e, &TButtonEdit::buttonClicked, this, [this, e, keep](int n) {
        if (keep.isValid())
            buttonPressed(e, keep, n);
    });
    return e;
}

void TButtonDelegate::buttonPressed(QWidget* /*editor*/, const QModelIndex& index, int n) const
{
    if (n == 0 && !buttonTip().isEmpty())
        return;
    reportButton(index, n);
}

// ---- Pick -----------------------------------------------------------------------

QWidget* TPickDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Editable, so the list is a set of suggestions and a text outside it can be typed and stored.
    QComboBox* combo = listCombo(parent, kDropDownRows, true);
    combo->addItems(m_items);
    const TFieldCell cell = FieldCellOf(index);
    if (cell.field && cell.field->dataType() == TFieldType::String && cell.field->size() > 0)
        combo->lineEdit()->setMaxLength(cell.field->size());
    return combo;
}

void TPickDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QString text = index.data(Qt::EditRole).toString();
        combo->setCurrentIndex(combo->findText(text));
        // Comes after setCurrentIndex, which replaces the edit text. A value missing from the list
        // gives index -1 and an empty edit, and this line puts the value back.
        combo->setEditText(text);
    }
}

void TPickDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        writeValue(model, index, typedValue(index, combo->currentText()));
}

// ---- ExtLookup ------------------------------------------------------------------

TExtLookupDelegate::TExtLookupDelegate(QObject* parent) : TButtonDelegate(parent)
{
    setClearKey(Qt::Key_F8);
    // Nothing typed could reach the cell, because setModelData stores the chosen key and not the
    // text. The value changes through the popup or the clear key.
    setTextReadOnly(true);
}

void TExtLookupDelegate::setPopupModel(QAbstractItemModel* model, int keyColumn, int textColumn)
{
    m_popupModel = model;
    m_keyColumn = keyColumn;
    m_textColumn = textColumn;
}

QString TExtLookupDelegate::textOfKey(const QVariant& key) const
{
    const QString k = key.toString();
    if (!m_popupModel)
        return k;
    // A plain walk over the popup's rows, done for each displayed value, so its cost grows with
    // the length of the list. Without a match the key itself is shown.
    for (int r = 0; r < m_popupModel->rowCount(); ++r) {
        if (m_popupModel->index(r, m_keyColumn).data(Qt::DisplayRole).toString() == k)
            return m_popupModel->index(r, m_textColumn).data(Qt::DisplayRole).toString();
    }
    return k;
}

QString TExtLookupDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (!m_popupModel || value.isNull())
        return TButtonDelegate::displayText(value, locale);
    return textOfKey(value);
}

void TExtLookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QLineEdit* edit = lineEditOf(editor);
    if (!edit)
        return;
    const QVariant key = ItemValue(index);
    // Key and text are set together here and in choosePopupRow. Changing one alone would show one
    // row and store another.
    editor->setProperty(kKeyProperty, key);
    edit->setText(key.isNull() ? QString() : textOfKey(key));
}

void TExtLookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QVariant key = editor->property(kKeyProperty);
    // The text in the editor is not read. An editor closed without a choice still holds the key it
    // was loaded with, so the cell keeps its value.
    writeValue(model, index, key.isNull() ? QVariant() : typedValue(index, key.toString()));
}

QWidget* TExtLookupDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QWidget* editor = TButtonDelegate::createKindEditor(parent, option, index);
    // The key chosen so far; setEditorData puts the cell's own in.
    editor->setProperty(kKeyProperty, QVariant());
    return editor;
}

void TExtLookupDelegate::buttonPressed(QWidget* editor, const QModelIndex& /*index*/, int n) const
{
    if (n == 0)
        showPopup(editor);
}

void TExtLookupDelegate::showPopup(QWidget* editor) const
{
    if (!m_popupModel)
        return;
    // The grid is a child of the editor and so cannot outlive it, which keeps the editor pointer
    // in the handler below usable. Closing the popup deletes it.
    auto* grid = new QTableView(editor);
    grid->setWindowFlags(Qt::Popup);
    grid->setAttribute(Qt::WA_DeleteOnClose);
    grid->setModel(m_popupModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    const QString key = editor->property(kKeyProperty).toString();
    for (int r = 0; r < m_popupModel->rowCount(); ++r) {
        // Marks the row of the current key so that the keyboard starts from there. The comparison
        // is by text, as in textOfKey.
        if (m_popupModel->index(r, m_keyColumn).data().toString() == key) {
            grid->setCurrentIndex(m_popupModel->index(r, 0));
            break;
        }
    }
    connect(grid, &QTableView::activated, this, [this, editor](const QModelIndex& chosen) {
        choosePopupRow(editor, chosen.row());
    });
    // As wide as the screen, below the cell (above it near the bottom).
    QScreen* screen = editor->screen() ? editor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    // At most 20 rows are shown and the rest scroll. Five rows of 30 pixels under a 25 pixel
    // header make 5 * 30 + 25 + 4 = 179.
    const int rows = std::min(m_popupModel->rowCount(), 20);
    const int height = grid->horizontalHeader()->sizeHint().height() + rows * rowHeight + 4;
    QPoint at = editor->mapToGlobal(QPoint(0, editor->height()));
    // For a cell from 1000 to 1030 on a screen ending at 1079, a popup 300 high would reach 1330,
    // so it goes to 1000 - 300 = 700. It never starts above the top of the usable area.
    if (at.y() + height > area.bottom())
        at.setY(std::max(area.top(), editor->mapToGlobal(QPoint(0, 0)).y() - height));
    grid->setGeometry(area.left(), at.y(), area.width(), height);
    m_popup = grid;
    grid->show();
    grid->setFocus();
}

void TExtLookupDelegate::choosePopupRow(QWidget* editor, int row) const
{
    // The row comes from the popup, and the model may have changed since, so a row outside it
    // chooses nothing.
    if (!m_popupModel || !editor || row < 0 || row >= m_popupModel->rowCount())
        return;
    const QVariant key = m_popupModel->index(row, m_keyColumn).data(Qt::DisplayRole);
    editor->setProperty(kKeyProperty, key);
    if (QLineEdit* edit = lineEditOf(editor))
        edit->setText(m_popupModel->index(row, m_textColumn).data(Qt::DisplayRole).toString());
    if (m_popup)
        m_popup->close();
    // The two signals are not const while this method is. The key must already be in the editor's
    // property here, because commitData makes the view call setModelData, and closing has to wait
    // until that has read it.
    auto* self = const_cast<TExtLookupDelegate*>(this);
    emit self->commitData(editor);
    emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---- Spin -----------------------------------------------------------------------

void TSpinDelegate::setRange(double minimum, double maximum)
{
    // Limits given in the wrong order are swapped, since std::clamp and the boxes need the minimum
    // first.
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
}

QWidget* TSpinDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const TFieldCell cell = FieldCellOf(index);
    QAbstractSpinBox* box = nullptr;
    if (isIntegerField(cell.field)) {
        auto* spin = new QSpinBox(parent);
        // The limits are rounded inwards so that no whole number outside them is offered: 0.5 to
        // 9.5 becomes 1 to 9. The clamp comes before the cast, as a double beyond the range of int
        // has no defined conversion.
        spin->setRange(int(std::clamp(std::ceil(m_min), double(INT_MIN), double(INT_MAX))),
                       int(std::clamp(std::floor(m_max), double(INT_MIN), double(INT_MAX))));
        // Whole numbers step by at least 1: a step of 0.25 becomes 1 and 2.9 becomes 2.
        spin->setSingleStep(std::max(1, int(m_step)));
        connect(spin, &QSpinBox::valueChanged, spin, [spin] { spin->setProperty(kNullProperty, false); });
        box = spin;
    } else {
        auto* spin = new TDecimalSpinBox(parent);
        spin->setRange(m_min, m_max);
        spin->setSingleStep(m_step);
        connect(spin, &QDoubleSpinBox::valueChanged, spin, [spin] { spin->setProperty(kNullProperty, false); });
        box = spin;
    }
    box->setFrame(false);
    // valueChanged fires on each keystroke, so the Null mark goes as soon as another number is
    // typed.
    box->setKeyboardTracking(true);
    return box;
}

void TSpinDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant v = ItemValue(index);
    bool ok = false;
    double value = v.toDouble(&ok);
    if (v.isNull() || !ok)
        value = 0;
    // Clamped before the cast to int. A stored 5000000000 shows as 2147483647 at the widest range,
    // and the text check in setModelData keeps that from being written over it.
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
        spin->setValue(int(std::clamp(value, double(spin->minimum()), double(spin->maximum()))));
    else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor))
        dspin->setValue(value);
    // Null shows as zero (or the nearest limit) until the number is changed.
    editor->setProperty(kNullProperty, v.isNull());
    // Both properties are set after setValue: its signal resets the Null mark, and the text has to
    // be the one the box made of the value.
    editor->setProperty(kInitialValueProperty, static_cast<QAbstractSpinBox*>(editor)->text());
}

void TSpinDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QAbstractSpinBox*>(editor);
    if (!box)
        return;
    // A value typed but not yet taken by the box (no Enter yet) counts.
    box->interpretText();
    if (editor->property(kNullProperty).toBool()) {
        writeValue(model, index, QVariant());
        return;
    }
    // An untouched value keeps the digits the box cannot show.
    if (box->text() == editor->property(kInitialValueProperty).toString())
        return;
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
        writeValue(model, index, qint64(spin->value()));
    else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor))
        writeValue(model, index, dspin->value());
}

// ---- Image ----------------------------------------------------------------------

const TImageDelegate::Item* TImageDelegate::itemOf(const QVariant& value) const
{
    // Null is matched by the item marked null and never by its text. Without such an item there is
    // no picture and no description.
    if (value.isNull() || !value.isValid()) {
        for (const Item& item : m_items)
            if (item.null)
                return &item;
        return nullptr;
    }
    // Doubles are written in their shortest form, so a stored 2.0 finds the item whose value is
    // "2".
    const QString v = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)
                                                           : value.toString();
    for (const Item& item : m_items) {
        if (!item.null && item.value == v)
            return &item;
    }
    return nullptr;
}

QString TImageDelegate::displayText(const QVariant& value, const QLocale&) const
{
    const Item* item = itemOf(value);
    return item && m_showDescription ? item->description : QString();
}

void TImageDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TEditorDelegate::initStyleOption(option, index);
    const Item* item = itemOf(ItemValue(index));
    // Replaces the text the base has set, so a value without an item shows neither text nor icon.
    option->text = item && m_showDescription ? item->description : QString();
    if (item && item->imageIndex >= 0 && item->imageIndex < m_images.size()) {
        option->icon = m_images[item->imageIndex];
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }
}

QWidget* TImageDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    QComboBox* combo = listCombo(parent, 20, false);
    // Each item gets one entry, even one with no usable image, because setEditorData and
    // setModelData use the combo's index as an index into m_items.
    for (const Item& item : m_items) {
        const QIcon icon = item.imageIndex >= 0 && item.imageIndex < m_images.size() ? m_images[item.imageIndex]
                                                                                      : QIcon();
        combo->addItem(icon, item.description, item.value);
    }
    return combo;
}

void TImageDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The combo holds the items in their order, the null one among them.
        const Item* item = itemOf(ItemValue(index));
        // itemOf returns a pointer into m_items, so its distance from the start is the item's
        // index. A value that matches no item leaves the combo without a choice.
        combo->setCurrentIndex(item ? int(item - m_items.data()) : -1);
    }
}

void TImageDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    // No choice writes nothing, so a value the list does not know survives opening and closing the
    // editor.
    if (!combo || combo->currentIndex() < 0 || combo->currentIndex() >= m_items.size())
        return;
    const Item& item = m_items[combo->currentIndex()];
    writeValue(model, index, item.null ? QVariant() : typedValue(index, item.value));
}

// ---- Graphic --------------------------------------------------------------------

QImage TGraphicDelegate::pictureOf(const QModelIndex& index)
{
    QByteArray bytes;
    const TFieldCell cell = FieldCellOf(index);
    if (cell.field) {
        // While the record is being edited the getter gives the new picture, and the column still
        // holds the stored one. Otherwise the picture comes from the shown record, and a record of
        // -1 leaves the bytes empty.
        if (cell.editing)
            bytes = cell.field->asBytes();
        else if (cell.record >= 0 && !cell.field->isNullAt(cell.record))
            bytes = cell.field->textAt(cell.record).toByteArray();
    } else {
        const QVariant v = index.data(Qt::EditRole);
        // Without a field the model may hand over a finished image, or encoded bytes that are
        // decoded below.
        if (v.typeId() == QMetaType::QImage)
            return v.value<QImage>();
        if (v.typeId() == QMetaType::QByteArray)
            bytes = v.toByteArray();
    }
    if (bytes.isEmpty())
        return {};
    TPicture picture;
    LoadPictureFromBytes(picture, bytes);
    return picture.image;
}

void TGraphicDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TEditorDelegate::initStyleOption(option, index);
    option->text.clear();
}

void TGraphicDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base draws first, with the text cleared by initStyleOption, and the picture goes on top
    // of it.
    TEditorDelegate::paint(painter, option, index);
    const QImage image = pictureOf(index);
    if (image.isNull())
        return;
    const QRect area = option.rect.adjusted(1, 1, -1, -1);
    QSize size = image.size();
    // Pictures are made smaller but never larger: 400 by 200 in an area of 100 by 40 becomes 80 by
    // 40, and a 16 by 16 one keeps its size and is centred.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
    painter->restore();
}

// ---- Chooser kinds --------------------------------------------------------------

TChooserDelegate::TChooserDelegate(TEditorKind kind, QObject* parent) : TButtonDelegate(parent), m_kind(kind)
{
    setTextReadOnly(true);
}

bool TChooserDelegate::opensChooserOnTyping() const
{
    // A tip switches the chooser off, so a typed character must not open it either.
    if (!m_chooserTip.isEmpty())
        return false;
    return m_kind == TEditorKind::Modal || m_kind == TEditorKind::Journ || m_kind == TEditorKind::Doc;
}

void TChooserDelegate::setSecondButton(int glyph)
{
    // An index into the common image list, where a negative number means no second button. It is
    // read when an editor is made, so an open editor keeps its buttons.
    m_secondGlyph = glyph;
}

QWidget* TChooserDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    // The cast relies on TButtonDelegate::createKindEditor making a TButtonEdit. The item's
    // read-only state is looked at before the tip, so the button is hidden rather than shown
    // disabled.
    auto* editor = static_cast<TButtonEdit*>(TButtonDelegate::createKindEditor(parent, option, index));
    // A value that cannot change offers no chooser, only the other button.
    if (index.data(ItemReadOnlyRole).toBool() && editor->button(0))
        editor->button(0)->hide();
    else if (!m_chooserTip.isEmpty() && editor->button(0)) {
        editor->button(0)->setEnabled(false);
        editor->button(0)->setToolTip(m_chooserTip);
    }
    return editor;
}

QList<QIcon> TChooserDelegate::editorGlyphs() const
{
    QList<QIcon> glyphs{QIcon()};
    if (m_secondGlyph >= 0) {
        const QList<QIcon>& images = TdmCommon::instance()->ImageList();
        // An index past the end of the list still makes a button, with an empty icon, so the
        // numbers of the buttons after it do not depend on the images loaded.
        glyphs.append(m_secondGlyph < images.size() ? images[m_secondGlyph] : QIcon());
    }
    // Buttons the owner added come after the chooser's own.
    glyphs.append(TButtonDelegate::editorGlyphs().mid(1));
    return glyphs;
}

void TChooserDelegate::buttonPressed(QWidget* /*editor*/, const QModelIndex& index, int n) const
{
    // These are the conditions under which createKindEditor hides or disables button 0. Other
    // buttons are reported even for a read-only item.
    if (n == 0 && (index.data(ItemReadOnlyRole).toBool() || !m_chooserTip.isEmpty() || !buttonTip().isEmpty()))
        return;
    reportButton(index, n);
}

// ---- Factory --------------------------------------------------------------------

TEditorDelegate* CreateEditorDelegate(TEditorKind kind, QObject* parent)
{
    switch (kind) {
    case TEditorKind::Text:
        // The parent owns the new delegate. With a null parent the caller has to delete it.
        return new TEditorDelegate(parent);
    case TEditorKind::Date:
        return new TDateDelegate(parent);
    case TEditorKind::Time:
        return new TTimeDelegate(parent);
    case TEditorKind::Lookup:
        return new TLookupDelegate(parent);
    case TEditorKind::Memo:
        return new TMemoDelegate(parent);
    case TEditorKind::Check:
        return new TCheckDelegate(parent);
    case TEditorKind::Mask:
        return new TMaskDelegate(parent);
    case TEditorKind::Button:
        return new TButtonDelegate(parent);
    case TEditorKind::Pick:
        return new TPickDelegate(parent);
    case TEditorKind::ExtLookup:
        return new TExtLookupDelegate(parent);
    case TEditorKind::Spin:
        return new TSpinDelegate(parent);
    case TEditorKind::Image:
        return new TImageDelegate(parent);
    case TEditorKind::Graphic:
        return new TGraphicDelegate(parent);
    case TEditorKind::Modal:
        return new TModalDelegate(parent);
    case TEditorKind::Folder:
        return new TFolderDelegate(parent);
    case TEditorKind::Journ:
        return new TJournDelegate(parent);
    case TEditorKind::Doc:
        return new TDocDelegate(parent);
    }
    // Reached by a value that matches no case above, which gets the plain text editor, so the
    // result is never null.
    return new TEditorDelegate(parent);
}

} // namespace zx

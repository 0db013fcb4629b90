/*
 * Lets item views edit their cells in place: it decides whether a cell may be edited, opens the
 * editor, moves the value in and out, and passes keys on to a chooser when typing opens one.
 * createEditor tags the widget with its cell's persistent index and, for a numeric field, the
 * field's kind; setEditorData adds the opening text, and setModelData and eventFilter read these
 * tags back. Line edits and the clear key both store through writeValue, which drops writes that
 * would change nothing. Keys arrive through eventFilter, from open editors and from views given to
 * installOn, or through editorEvent.
 */
#include "framework/grid/EditorDelegate.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/FormatSettings.h"
#include "core/text/TextHelpers.h"
#include "core/wire/JValue.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/DataSetModel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace zx {

namespace {


// Holds a QPersistentModelIndex and also marks the top widget of an editor: editorIndex and
// topEditor climb the parents until they find it.
const char* const kEditorProperty = "zxEditorIndex";
// Holds the TFieldType as an int. Its mere presence makes setModelData parse the text as a number
// and eventFilter substitute the decimal separator.
const char* const kNumericProperty = "zxNumericKind";
// The text an editor was opened with: left as it was, the cell is not written,
// so that a number shown shorter than it is stored keeps its every digit.
const char* const kInitialProperty = "zxInitialText";

bool isIntegerKind(TFieldType kind)
{
    switch (kind) {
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

// A value as the cell compares it: dates as day counts, numbers as doubles.
QVariant comparable(const QVariant& value)
{
    // Bringing both sides to a double lets values of different types compare equal: a stored
    // qint64 5 and a typed double 5.0 both become 5.0. A QDate counts as midnight of its day, so
    // it equals a QDateTime at 00:00 of that day.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DateTimeToDays(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        return DateTimeToDays(value.toDateTime());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toDouble();
    default:
        return value;
    }
}

} // namespace

bool IsChooserTriggerChar(QChar c)
{
    const char16_t u = c.unicode();
    // Space lies below '!' and is no trigger, and neither are ':', ';', the brackets and braces,
    // the backslash and the backquote, which fall between the ranges. 0x0410 to 0x044F are the
    // Cyrillic letters А to я; Ё and ё lie outside that block.
    return (u >= u'!' && u <= u'9') || (u >= u'<' && u <= u'Z') || u == u'^' || u == u'_'
           || (u >= u'a' && u <= u'z') || u == u'|' || u == u'~' || (u >= 0x0410 && u <= 0x044F);
}

TFieldCell FieldCellOf(const QModelIndex& index)
{
    QModelIndex source = index;
    // Each pass peels off one proxy, so a sorted or filtered view ends at the row and column of
    // the model that owns the data. An index that a proxy cannot map becomes invalid and ends the
    // loop with an empty cell.
    while (source.isValid()) {
        const QAbstractItemModel* model = source.model();
        if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
            source = proxy->mapToSource(source);
            continue;
        }
        if (const auto* dsm = qobject_cast<const DataSetModel*>(model)) {
            TFieldCell cell;
            cell.field = dsm->fieldAt(source.column());
            TDataSet* ds = dsm->dataSet();
            // With the dataset closed, or the row past its records, the cell comes back with its
            // field but with record and editing as constructed. A non-null field therefore does
            // not prove that there is a record.
            if (!cell.field || !ds || !ds->active() || source.row() >= ds->recordCount())
                return cell;
            cell.record = ds->recordAt(source.row());
            // recNo counts from 1 and rows from 0, so row 4 is the one being edited when recNo is
            // 5.
            cell.editing = ds->isEditing() && ds->recNo() == source.row() + 1;
            return cell;
        }
        if (const auto* fim = dynamic_cast<const TFieldItemModel*>(model))
            return fim->fieldCellOf(source);
        break;
    }
    return {};
}

QVariant ItemValue(const QModelIndex& index)
{
    if (!index.isValid())
        return {};
    const TFieldCell cell = FieldCellOf(index);
    // The role is asked of the index as given, not of the source index, so the answer comes
    // through the same proxies the view uses.
    if (cell.field)
        return index.data(DataSetModel::ValueRole);
    const QVariant edit = index.data(Qt::EditRole);
    return edit.isValid() ? edit : index.data(Qt::DisplayRole);
}

QString SubstituteDecimalSeparator(const QString& typed)
{
    // Only a key that types exactly one comma or point is replaced; longer text passes through
    // unchanged.
    if (typed == QLatin1String(",") || typed == QLatin1String("."))
        return QString(LocaleFormatSettings().decimalSeparator);
    return typed;
}

QVariant NumericTextValue(const QString& text, bool integer)
{
    if (integer) {
        const QString clean = CleanIntText(text);
        bool ok = false;
        // Empty text, or a number outside the 64-bit range, fails here and gives an invalid
        // QVariant, the same value that stands for an empty cell.
        const qint64 v = clean.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    QString clean = CleanFloatText(text);
    const QChar sep = LocaleFormatSettings().decimalSeparator;
    if (sep != u'.')
        clean.replace(sep, u'.');
    bool ok = false;
    const double v = clean.toDouble(&ok);
    return ok && std::isfinite(v) ? QVariant(v) : QVariant();
}

// ---- TEditorDelegate ------------------------------------------------------------

TEditorDelegate::TEditorDelegate(QObject* parent) : TGridItemDelegate(parent) {}

bool TEditorDelegate::itemEditable(const QModelIndex& index) const
{
    return index.flags().testFlag(Qt::ItemIsEditable);
}

bool TEditorDelegate::editingAllowed(const QModelIndex& index) const
{
    // The hook below is consulted only for cells that are editable anyway: it can refuse a cell
    // but cannot open one that the read-only flag or the model has closed.
    if (m_readOnly || !index.isValid() || !itemEditable(index))
        return false;
    if (m_editingHook && *m_editingHook) {
        TEditingArgs args;
        args.index = index;
        const TFieldCell cell = FieldCellOf(index);
        if (cell.field)
            args.fieldName = cell.field->fieldName();
        (*m_editingHook)(args);
        return args.allow;
    }
    return true;
}

void TEditorDelegate::openChooser(const QModelIndex& index, const QString& typedText)
{
    reportButton(index, 0, typedText);
}

void TEditorDelegate::reportButton(const QModelIndex& index, int button, const QString& typedText) const
{
    // The chooser may close the editor and change the model: the index given
    // to the receivers stays valid through its persistent copy.
    const QPersistentModelIndex keep(index);
    auto* self = const_cast<TEditorDelegate*>(this);
    // The typed text is there for receivers only while the signal is being delivered. Clear
    // empties it on the way out, even by an exception, so a later button click does not see an old
    // character; a queued receiver would find it empty.
    self->m_typedText = typedText;
    struct Clear {
        TEditorDelegate* d;
        ~Clear() { d->m_typedText.clear(); }
    } clear{self};
    emit self->buttonClicked(keep, button);
}

void TEditorDelegate::clearItem(QAbstractItemModel* model, const QModelIndex& index) const
{
    if (model && index.isValid())
        writeValue(model, index, QVariant());
}

void TEditorDelegate::writeValue(QAbstractItemModel* model, const QModelIndex& index, const QVariant& value)
{
    // Skipping an unchanged value matters because setData on a DataSetModel puts the record into
    // edit. Null and the empty string count as the same emptiness here, so clearing an empty cell
    // does nothing.
    const QVariant old = ItemValue(index);
    const bool oldNull = old.isNull() || (old.typeId() == QMetaType::QString && old.toString().isEmpty());
    const bool newNull = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    if (oldNull && newNull)
        return;
    if (!oldNull && !newNull) {
        const QVariant a = comparable(old), b = comparable(value);
        if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
            // Numbers and dates arrive here as doubles. Other values must share a type to count as
            // equal, so a string "5" against a number 5 is written.
            if (a.toDouble() == b.toDouble())
                return;
        } else if (a.typeId() == b.typeId() && a == b) {
            return;
        }
    }
    model->setData(index, value, Qt::EditRole);
}

bool TEditorDelegate::enterOpens(const QKeyEvent* event) const
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The keypad's Enter carries KeypadModifier, which is not among the tested ones, so it counts
    // as unmodified.
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    switch (m_enterOpensChooser) {
    case TEnterChooser::Never:
        return false;
    case TEnterChooser::Plain:
        return !modified;
    case TEnterChooser::WithModifier:
        return modified;
    }
    return false;
}

bool TEditorDelegate::handleViewKey(QKeyEvent* event, const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    // Shift is left out on purpose of the test, since capitals and many signs are typed with it;
    // Ctrl, Alt and Meta mark shortcuts that must not open the chooser.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (m_clearKey != 0 && event->key() == m_clearKey) {
        // The key is consumed even when the cell may not be edited, so the view does not go on to
        // treat it as typing.
        if (editingAllowed(index))
            clearItem(const_cast<QAbstractItemModel*>(index.model()), index);
        return true;
    }
    if (opensChooserOnTyping()) {
        if (enterOpens(event)) {
            openChooser(index);
            return true;
        }
        const QString text = event->text();
        if (plain && text.size() == 1 && IsChooserTriggerChar(text[0])) {
            openChooser(index, text);
            return true;
        }
    }
    return false;
}

void TEditorDelegate::installOn(QAbstractItemView* view)
{
    if (!view)
        return;
    // Installing twice on the same view changes nothing, which keeps m_views free of duplicates.
    for (const auto& v : m_views) {
        if (v == view)
            return;
    }
    m_views.emplace_back(view);
    view->installEventFilter(this);
}

QWidget* TEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // Returning null tells the view to open no editor, so this check covers each way the view has
    // of starting an edit through the delegate.
    if (!editingAllowed(index))
        return nullptr;
    QWidget* editor = createKindEditor(parent, option, index);
    if (!editor)
        return nullptr;
    // The index is persistent because rows may be inserted, removed or sorted while the editor is
    // open. Once its row is gone it turns invalid, and eventFilter checks for that before using
    // it.
    editor->setProperty(kEditorProperty, QVariant::fromValue(QPersistentModelIndex(index)));
    const QString mask = index.data(ItemMaskRole).toString();
    if (QLineEdit* edit = mask.isEmpty() ? nullptr : lineEditOf(editor)) {
        // Password echo also keeps the text from being copied or dragged out.
        edit->setEchoMode(QLineEdit::Password);
        // The style sheet property takes the character's code as a number, so a mask of "*" gives
        // 42. Only the first character of the mask is used.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(int(mask[0].unicode())));
    }
    const TFieldCell cell = FieldCellOf(index);
    if (cell.field && cell.field->isNumeric())
        editor->setProperty(kNumericProperty, int(cell.field->dataType()));
    // A compound editor hands its focus to an inner widget, and key events go to that one. Without
    // the filter there, the clear key and the separator substitution would miss them.
    if (QWidget* proxy = editor->focusProxy())
        watchKeys(proxy);
    return editor;
}

QWidget* TEditorDelegate::createKindEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                           const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    const TFieldCell cell = FieldCellOf(index);
    // A size of 0 sets no limit; passed to setMaxLength it would keep the editor from taking any
    // text.
    if (cell.field && cell.field->dataType() == TFieldType::String && cell.field->size() > 0)
        edit->setMaxLength(cell.field->size());
    return edit;
}

void TEditorDelegate::watchKeys(QWidget* widget) const
{
    widget->installEventFilter(const_cast<TEditorDelegate*>(this));
}

QModelIndex TEditorDelegate::editorIndex(const QWidget* editor)
{
    // Starting from an inner widget works too, as the climb stops at the nearest tagged ancestor.
    // An untagged widget gives an invalid index.
    for (const QWidget* w = editor; w; w = w->parentWidget()) {
        const QVariant v = w->property(kEditorProperty);
        if (v.isValid())
            return v.value<QPersistentModelIndex>();
    }
    return {};
}

QLineEdit* TEditorDelegate::lineEditOf(QWidget* editor)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit;
    if (auto* buttons = qobject_cast<TButtonEdit*>(editor))
        return buttons->lineEdit();
    return nullptr;
}

QVariant TEditorDelegate::typedValue(const QModelIndex& index, const QString& text)
{
    if (text.isEmpty())
        return {};
    const TFieldCell cell = FieldCellOf(index);
    // Parses the way setModelData does, but takes the kind from the index rather than from the
    // editor's tag, so it needs no open editor.
    if (cell.field && cell.field->isNumeric())
        return NumericTextValue(text, isIntegerKind(cell.field->dataType()));
    return text;
}

void TEditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QLineEdit* edit = lineEditOf(editor);
    if (!edit) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const TFieldCell cell = FieldCellOf(index);
    // A number is edited as its plain text, not through its display format.
    if (cell.field && cell.field->isNumeric()) {
        const QVariant v = ItemValue(index);
        if (v.isNull()) {
            edit->clear();
        } else if (v.typeId() == QMetaType::Double) {
            // The shortest form that reads back as the same double: 0.1 gives "0.1", not a long
            // tail of digits. QString::number writes a point, hence the replacement after it.
            QString text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            text.replace(u'.', LocaleFormatSettings().decimalSeparator);
            edit->setText(text);
        } else {
            edit->setText(v.toString());
        }
        // Read back from the line edit rather than taken from the value, so that a change the
        // widget itself makes, such as cutting the text to its maximum length, does not pass for
        // the user's edit.
        editor->setProperty(kInitialProperty, edit->text());
        return;
    }
    edit->setText(index.data(Qt::EditRole).toString());
    editor->setProperty(kInitialProperty, edit->text());
}

void TEditorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QLineEdit* edit = lineEditOf(editor);
    if (!edit) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QVariant initial = editor->property(kInitialProperty);
    // Comparing texts has to come before parsing: the text may stand for a value slightly
    // different from the stored one, and writeValue would then see a change.
    if (initial.isValid() && initial.toString() == edit->text())
        return;
    const QVariant numeric = editor->property(kNumericProperty);
    if (numeric.isValid()) {
        writeValue(model, index, NumericTextValue(edit->text(), isIntegerKind(TFieldType(numeric.toInt()))));
        return;
    }
    // Empty text is passed as an invalid QVariant, so that it clears the cell.
    writeValue(model, index, edit->text().isEmpty() ? QVariant() : QVariant(edit->text()));
}

bool TEditorDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // A key that would start an editor: the chooser's trigger characters are
    // taken here, before the view opens one.
    if (event->type() == QEvent::KeyPress && opensChooserOnTyping()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Only the trigger characters are handled here. Enter and the clear key over a closed cell
        // are taken by handleViewKey, which needs the view to have been given to installOn.
        if (plain && text.size() == 1 && IsChooserTriggerChar(text[0])) {
            openChooser(index, text);
            return true;
        }
    }
    return TGridItemDelegate::editorEvent(event, model, option, index);
}

QWidget* TEditorDelegate::topEditor(QObject* object) const
{
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget()) {
        if (w->property(kEditorProperty).isValid())
            return w;
    }
    return nullptr;
}

bool TEditorDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Keys of a view over items that are not being edited.
    if (auto* view = qobject_cast<QAbstractItemView*>(object)) {
        // A key an open editor let through is not the view's.
        const QWidget* focus = QApplication::focusWidget();
        // An unaccepted key press travels from the editor up to its parents and so reaches the
        // view as well. Without this test the clear key or a letter could act twice.
        const bool inEditor = focus && focus != view && view->isAncestorOf(focus);
        if (event->type() == QEvent::KeyPress && !inEditor) {
            const QModelIndex current = view->currentIndex();
            // A view may use different delegates for its columns or rows; keys on a cell that
            // belongs to another one are left alone.
            if (current.isValid() && view->itemDelegateForIndex(current) == this)
                return handleViewKey(static_cast<QKeyEvent*>(event), current);
        }
        return false;
    }

    QWidget* editor = topEditor(object);
    if (!editor)
        return TGridItemDelegate::eventFilter(object, event);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex index = editorIndex(editor);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (m_clearKey != 0 && key->key() == m_clearKey) {
            if (index.isValid()) {
                // The cell is written directly and the editor closed without a commit, so whatever
                // was typed in it is dropped and cannot overwrite the cleared value.
                clearItem(const_cast<QAbstractItemModel*>(index.model()), index);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            return true;
        }
        if (opensChooserOnTyping() && index.isValid()) {
            const QString text = key->text();
            // The chooser is tried before the separator substitution. Both ',' and '.' are trigger
            // characters, so where typing opens the chooser they go to it as typed.
            if (plain && text.size() == 1 && IsChooserTriggerChar(text[0])) {
                openChooser(index, text);
                return true;
            }
            if (enterOpens(key)) {
                openChooser(index);
                return true;
            }
        }
        if (editor->property(kNumericProperty).isValid()) {
            const QString text = key->text();
            const QString replaced = SubstituteDecimalSeparator(text);
            if (replaced != text) {
                // The substitute passes through this filter again when sent. It is not replaced a
                // second time: with a comma as separator, '.' becomes ',', and ',' maps to itself.
                // The original key is then consumed, so just one character is entered.
                QKeyEvent substitute(QEvent::KeyPress, key->key(), key->modifiers(), replaced,
                                     key->isAutoRepeat(), ushort(key->count()));
                QCoreApplication::sendEvent(object, &substitute);
                return true;
            }
        }
    }
    // Tab, Enter, Escape and losing focus are the editor's as a whole.
    return TGridItemDelegate::eventFilter(editor, event);
}

} // namespace zx

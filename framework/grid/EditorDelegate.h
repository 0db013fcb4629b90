#pragma once

#include "framework/grid/ColumnEditor.h"
#include "framework/grid/GridItemDelegate.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;

namespace zx {

class TField;

// A character typed into a lookup, modal, journal or document cell that
// starts the chooser instead of being typed: "!" to "9", "<" to "Z", "^",
// "_", "a" to "z", "|", "~" and the Cyrillic letters "А" to "я".
bool IsChooserTriggerChar(QChar c);

// A field cell behind an item: the field and the record number it shows
// (-1 when the item shows no record).
struct TFieldCell {
    TField* field = nullptr;
    int64_t record = -1;
    // The record is the dataset's current one and is being edited: the
    // field's getters give the typed value, the column the stored one.
    bool editing = false;
};

// A model whose items show dataset fields, other than DataSetModel (which the
// delegates know by itself).
class TFieldItemModel {
public:
    virtual ~TFieldItemModel() = default;
    virtual TFieldCell fieldCellOf(const QModelIndex& index) const = 0;
};

// Answered true by a model for an item it lets open an editor but not change
// (a read-only chooser row whose card button still works).
constexpr int ItemReadOnlyRole = Qt::UserRole + 30;
// Answered by a model with the mask character (as a one-character text) of an
// item whose value is a secret: its line editor echoes the text masked.
constexpr int ItemMaskRole = Qt::UserRole + 31;

// The field cell behind an item of a DataSetModel or a TFieldItemModel, through
// any chain of proxy models; an empty cell elsewhere.
TFieldCell FieldCellOf(const QModelIndex& index);

// The value an item holds: the typed value where the model offers one
// (DataSetModel::ValueRole), else its edit text; null for Null.
QVariant ItemValue(const QModelIndex& index);

// "," and "." typed into a number become the decimal separator of the user's
// locale.
QString SubstituteDecimalSeparator(const QString& typed);

// The number typed into a cell of a numeric field, cleaned as the system
// always cleaned typed numbers: a double for float and currency fields, an
// integer for the integer kinds, null when nothing is left of it.
QVariant NumericTextValue(const QString& text, bool integer);

// What a form's editing veto is asked with.
struct TEditingArgs {
    QModelIndex index;
    QString fieldName;
    bool allow = true;
};
using TEditingHook = std::function<void(TEditingArgs& args)>;

// The base of the editor kinds, and itself the plain text kind: a line edit,
// numbers cleaned on leaving, an empty text stored as Null.
//
// What every kind shares:
// - a form's veto (`OnTableEditing`) is asked before an editor opens; a veto
//   opens none;
// - in a numeric field a typed "," or "." becomes the locale's separator;
// - the clear key (F8 for the lookup kinds) stores Null;
// - the line editor of an item the model masks (ItemMaskRole) echoes the
//   typed text as a run of the mask character and lets none of it be copied;
// - on the chooser kinds (lookup, modal, folder, journal, document) a typed
//   character of the trigger set opens the chooser with that character and is
//   not typed; Enter opens it empty where the host asks for it;
// - buttons of the in-place editor and the chooser are reported through
//   `buttonClicked`, with the typed character readable in `typedText` while
//   the signal is delivered.
class TEditorDelegate : public TGridItemDelegate {
    Q_OBJECT
public:
    explicit TEditorDelegate(QObject* parent = nullptr);

    virtual TEditorKind kind() const { return TEditorKind::Text; }

    // Shared by the delegates of one form, as the drawing hook is.
    void setEditingHook(std::shared_ptr<const TEditingHook> hook) { m_editingHook = std::move(hook); }
    const std::shared_ptr<const TEditingHook>& editingHook() const { return m_editingHook; }

    // A read-only column or row opens no editor, whatever its model allows.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

    // The key that stores Null; 0 for none.
    void setClearKey(int key) { m_clearKey = key; }
    int clearKey() const { return m_clearKey; }

    // Whether typed characters of the trigger set open the chooser.
    virtual bool opensChooserOnTyping() const { return false; }
    // Enter on the item opens the chooser empty: never, Enter alone, or
    // Enter with Ctrl, Alt or Shift (where Enter alone is the form's own).
    enum class TEnterChooser { Never, Plain, WithModifier };
    void setEnterOpensChooser(TEnterChooser when) { m_enterOpensChooser = when; }
    TEnterChooser enterOpensChooser() const { return m_enterOpensChooser; }

    // The character that started the chooser, while `buttonClicked` is
    // delivered; empty for a mouse click and afterwards.
    const QString& typedText() const { return m_typedText; }

    // Opens the item's chooser: button 0 with the typed text.
    void openChooser(const QModelIndex& index, const QString& typedText = QString());

    // Whether the item may be edited now: the model allows it, the delegate is
    // not read-only and the form's veto does not forbid it.
    bool editingAllowed(const QModelIndex& index) const;

    // Keys of a view over an item that is not being edited: the clear key and
    // Enter on a chooser; true when taken. Views that install the delegate
    // (`installOn`) need not call it themselves.
    bool handleViewKey(QKeyEvent* event, const QModelIndex& index);
    // Lets the delegate see the keys of a plain view over its items.
    void installOn(QAbstractItemView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const final;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The index an open editor edits.
    static QModelIndex editorIndex(const QWidget* editor);
    // The line edit of a line-edit or button editor; null for other editors.
    static QLineEdit* lineEditOf(QWidget* editor);

signals:
    void buttonClicked(const QModelIndex& index, int button);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

    // The kind's own editor; the base makes the line edit of the text kind.
    virtual QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const;
    // Every widget of an editor that takes keys must pass them here.
    void watchKeys(QWidget* widget) const;
    // Reports a button of an editor; buttons of a chooser are asked through
    // `openChooser`.
    void reportButton(const QModelIndex& index, int button, const QString& typedText = QString()) const;
    // Stores Null in the item (the clear key).
    void clearItem(QAbstractItemModel* model, const QModelIndex& index) const;
    // Writes a value through the model, leaving an unchanged cell alone so
    // that a look at a value does not start an edit of the record.
    static void writeValue(QAbstractItemModel* model, const QModelIndex& index, const QVariant& value);
    // A chosen text as the item's field takes it: a number for a numeric
    // field, Null for an empty text.
    static QVariant typedValue(const QModelIndex& index, const QString& text);
    // Whether the model lets the item change.
    virtual bool itemEditable(const QModelIndex& index) const;

private:
    QWidget* topEditor(QObject* object) const;

    std::shared_ptr<const TEditingHook> m_editingHook;
    bool m_readOnly = false;
    int m_clearKey = 0;
    TEnterChooser m_enterOpensChooser = TEnterChooser::Never;
    bool enterOpens(const QKeyEvent* event) const;
    mutable QString m_typedText;
    std::vector<QPointer<QAbstractItemView>> m_views;
};

} // namespace zx

#pragma once

#include "framework/grid/EditorDelegate.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>

class QAbstractItemModel;

namespace zx {

// A date edit with its calendar; Delete or Backspace over the whole text
// empties the date (Null).
class TDateDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Date; }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// A time edit; the date part of a date-time value is kept.
class TTimeDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Time; }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// A key and the text shown for it.
struct TLookupItem {
    QVariant key;
    QString text;
};

// A drop-down list of keys shown by their texts (20 rows); F8 clears.
class TLookupDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    static constexpr int kDropDownRows = 20;
    explicit TLookupDelegate(QObject* parent = nullptr);
    TEditorKind kind() const override { return TEditorKind::Lookup; }

    void setItems(QList<TLookupItem> items) { m_items = std::move(items); }
    const QList<TLookupItem>& items() const { return m_items; }
    // The text of a key; the key itself when it is not in the list.
    QString textOfKey(const QVariant& key) const;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QList<TLookupItem> m_items;
};

// A multi-line text with a vertical scroll bar, taller than its cell while it
// is edited; its rows are twice the height of the others.
class TMemoDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Memo; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// A check box over a value: ticked is "1", not ticked "0". A click or the
// space bar toggles it; it opens no editor.
class TCheckDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Check; }

    void setValues(const QString& checked, const QString& unchecked);
    const QString& valueChecked() const { return m_checked; }
    const QString& valueUnchecked() const { return m_unchecked; }
    bool isChecked(const QModelIndex& index) const;
    // Toggles the item as a click does; false when editing is not allowed.
    bool toggle(QAbstractItemModel* model, const QModelIndex& index);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    bool itemEditable(const QModelIndex& index) const override;
    void initKindOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createKindEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }

private:
    QString m_checked = QStringLiteral("1");
    QString m_unchecked = QStringLiteral("0");
};

// A line edit with an input mask (the field's edit format when none is set);
// a text with none of the mask's places filled is Null.
class TMaskDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Mask; }
    void setEditMask(const QString& mask) { m_mask = mask; }
    const QString& editMask() const { return m_mask; }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QString m_mask;
};

// A line edit with glyph buttons; a click is reported as buttonClicked(index, n).
class TButtonDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    explicit TButtonDelegate(QObject* parent = nullptr);
    TEditorKind kind() const override { return TEditorKind::Button; }

    // One button without a glyph at first.
    int addButton(const QIcon& glyph = QIcon());
    void setButtons(QList<QIcon> glyphs) { m_glyphs = std::move(glyphs); }
    int buttonCount() const { return int(m_glyphs.size()); }
    // The text is shown but only the buttons change it.
    void setTextReadOnly(bool on) { m_textReadOnly = on; }
    bool textReadOnly() const { return m_textReadOnly; }
    // Why button 0 cannot be pressed now (it opens a window this build
    // lacks); empty when it can. Asked as each editor opens, so a window
    // registered later lights the button up: while there is a tip the button
    // is greyed with it and its clicks are not reported.
    void setButtonTip(std::function<QString()> tip) { m_buttonTip = std::move(tip); }
    QString buttonTip() const { return m_buttonTip ? m_buttonTip() : QString(); }
    // The glyphs the buttons show, in order (a null one shows "…").
    QList<QIcon> glyphs() const { return editorGlyphs(); }
    // Button n pressed where no editor is open (a view draws the buttons itself).
    void pressButton(const QModelIndex& index, int n) const { buttonPressed(nullptr, index, n); }

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The glyphs of the editor's buttons, in order.
    virtual QList<QIcon> editorGlyphs() const { return m_glyphs; }
    // What button n of an editor does; the base reports it.
    virtual void buttonPressed(QWidget* editor, const QModelIndex& index, int n) const;

private:
    QList<QIcon> m_glyphs;
    bool m_textReadOnly = false;
    std::function<QString()> m_buttonTip;
};

// An editable text with a drop-down of choices (20 rows), not dropped when
// editing starts.
class TPickDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    static constexpr int kDropDownRows = 20;
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Pick; }
    void setItems(QStringList items) { m_items = std::move(items); }
    const QStringList& items() const { return m_items; }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QStringList m_items;
};

// A key chosen in a pop-up grid as wide as the screen, opened by the button
// only (the text is not typed); F8 clears.
class TExtLookupDelegate : public TButtonDelegate {
    Q_OBJECT
public:
    explicit TExtLookupDelegate(QObject* parent = nullptr);
    TEditorKind kind() const override { return TEditorKind::ExtLookup; }

    // The rows offered: the key in keyColumn, the text shown in the cell in
    // textColumn. Not owned.
    void setPopupModel(QAbstractItemModel* model, int keyColumn, int textColumn);
    QAbstractItemModel* popupModel() const { return m_popupModel; }
    QString textOfKey(const QVariant& key) const;
    // The pop-up of the last editor that opened one (for tests and hosts).
    QWidget* openPopup() const { return m_popup; }
    // Takes the row of the pop-up as the editor's value and closes both.
    void choosePopupRow(QWidget* editor, int row) const;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void buttonPressed(QWidget* editor, const QModelIndex& index, int n) const override;

private:
    void showPopup(QWidget* editor) const;

    QPointer<QAbstractItemModel> m_popupModel;
    int m_keyColumn = 0;
    int m_textColumn = 0;
    mutable QPointer<QWidget> m_popup;
};

// A number in a spin box: whole numbers for integer fields, fractions for the
// others, within the limits set.
class TSpinDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Spin; }
    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setSingleStep(double step) { m_step = step; }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    double m_min = -1e15;
    double m_max = 1e15;
    double m_step = 1;
};

// A value shown as a picture of an image list and its description.
class TImageDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using Item = TImageChoice;
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Image; }
    void setImages(QList<QIcon> images) { m_images = std::move(images); }
    const QList<QIcon>& images() const { return m_images; }
    void setItems(QList<Item> items) { m_items = std::move(items); }
    const QList<Item>& items() const { return m_items; }
    void setShowDescription(bool on) { m_showDescription = on; }
    bool showDescription() const { return m_showDescription; }
    // The item of a value; null when the value has none.
    const Item* itemOf(const QVariant& value) const;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QList<QIcon> m_images;
    QList<Item> m_items;
    bool m_showDescription = true;
};

// A picture read from a blob field, fitted into the cell; it opens no editor.
class TGraphicDelegate : public TEditorDelegate {
    Q_OBJECT
public:
    using TEditorDelegate::TEditorDelegate;
    TEditorKind kind() const override { return TEditorKind::Graphic; }
    // The picture an item shows; null for Null or bytes that are no picture.
    static QImage pictureOf(const QModelIndex& index);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createKindEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }
};

// The chooser kinds: the text is only chosen (no cursor), button 0 opens the
// chooser, a second glyph button opens the card, clears or opens the document
// as the host decides; typed characters of the trigger set open the chooser.
// Buttons added with addButton follow these two and are reported as pressed.
class TChooserDelegate : public TButtonDelegate {
    Q_OBJECT
public:
    TChooserDelegate(TEditorKind kind, QObject* parent = nullptr);
    TEditorKind kind() const override { return m_kind; }
    bool opensChooserOnTyping() const override;
    // The second button, with glyph n of the common image list; -1 for none.
    void setSecondButton(int glyph);
    int secondButtonGlyph() const { return m_secondGlyph; }
    // A chooser that cannot open: button 0 is greyed with the tip, typing
    // opens nothing. Empty: it can.
    void setChooserTip(const QString& tip) { m_chooserTip = tip; }
    const QString& chooserTip() const { return m_chooserTip; }

    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

protected:
    QWidget* createKindEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    QList<QIcon> editorGlyphs() const override;
    void buttonPressed(QWidget* editor, const QModelIndex& index, int n) const override;

private:
    TEditorKind m_kind;
    int m_secondGlyph = -1;
    QString m_chooserTip;
};

// A modal chooser of a record; the card button when the chooser's entity has one.
class TModalDelegate : public TChooserDelegate {
    Q_OBJECT
public:
    explicit TModalDelegate(QObject* parent = nullptr) : TChooserDelegate(TEditorKind::Modal, parent) {}
    void setHasCard(bool on) { setSecondButton(on ? 0 : -1); }
};

// A folder of a tree; the second button clears it.
class TFolderDelegate : public TChooserDelegate {
    Q_OBJECT
public:
    explicit TFolderDelegate(QObject* parent = nullptr) : TChooserDelegate(TEditorKind::Folder, parent)
    {
        setSecondButton(1);
    }
};

// A document of the journal; the second button opens it.
class TJournDelegate : public TChooserDelegate {
    Q_OBJECT
public:
    explicit TJournDelegate(QObject* parent = nullptr) : TChooserDelegate(TEditorKind::Journ, parent)
    {
        setSecondButton(0);
    }
};

// A document of one document table (inspector rows only); the second button
// opens it.
class TDocDelegate : public TChooserDelegate {
    Q_OBJECT
public:
    explicit TDocDelegate(QObject* parent = nullptr) : TChooserDelegate(TEditorKind::Doc, parent)
    {
        setSecondButton(0);
    }
};

// A delegate of the kind with the kind's settings (clear keys, drop-down rows,
// check values).
TEditorDelegate* CreateEditorDelegate(TEditorKind kind, QObject* parent = nullptr);

} // namespace zx

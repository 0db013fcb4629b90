#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace zx {

// The editor a grid column or inspector row edits its value with. The names
// are the kind words that forms pass to the column builders.
enum class TEditorKind {
    Text,
    Date,
    Time,
    Lookup,
    Memo,
    Check,
    Mask,
    Button,
    Pick,
    ExtLookup,
    Spin,
    Image,
    Graphic,
    Modal,
    Folder,
    Journ,
    Doc,
};

// "" for Text, else the kind word ("Date", "ExtLookup", "Journ").
QString EditorKindName(TEditorKind kind);
// The kind for its word, compared without regard to case and blanks; the
// empty word is Text; nothing for a word that names no kind.
std::optional<TEditorKind> EditorKindFromName(const QString& name);
// Kinds whose cells carry editing buttons (button 0 opens the chooser).
bool IsButtonEditorKind(TEditorKind kind);
// Kinds that show pictures rather than text: they are left out of exports.
bool IsPictureEditorKind(TEditorKind kind);

// One button of a button editor. Button 0 is the ellipsis that opens the
// chooser; added buttons show an image of the common image list.
struct TEditorButton {
    // -1: the ellipsis glyph.
    int imageIndex = -1;
};

// One value an image column shows as a picture of its list, with the text
// the drop-down gives it.
struct TImageChoice {
    QString value;
    int imageIndex = -1;
    QString description;
    // The item of the empty (null) value: shown for null and writes null.
    bool null = false;
};

// Footer and group summaries: the numbers forms pass (0 none ... 5 average).
enum class TSummaryType { None = 0, Sum = 1, Min = 2, Max = 3, Count = 4, Average = 5 };

// What the editor delegates read from a column or row: the kind and the
// settings the builders gave it. Lookup, folder, journal and document
// editors name the entity interface (a TFmInterface) that lists their
// choices and opens their cards.
struct TColumnEditor {
    TEditorKind kind = TEditorKind::Text;

    // Chooser kinds (Modal, Folder, Journ, Doc).
    QPointer<QObject> fmInterface;
    // Key and name fields of the chooser; the builders leave them empty.
    QString keyField;
    QString nameField;
    // Source/destination field pairs copied from the chosen record.
    QString modalSD;
    // Why the chooser cannot open in this build (its entity interface is not
    // there yet): button 0 is greyed with it as tip. Empty when it can.
    QString chooserTip;
    bool hideEditCursor = false;

    // Button kinds: button 0 and the added ones.
    std::vector<TEditorButton> buttons;

    // Check: the stored values of a ticked and an unticked box.
    QString valueChecked;
    QString valueUnchecked;

    // Lookup, Pick, ExtLookup.
    bool clearKeyF8 = false;
    int dropDownRows = 0;
    bool immediateDropDown = true;
    bool buttonOnly = false;
    bool useDefaultSettings = true;
    bool popupScreenWide = false;

    // Image: the pictures and the values that show them.
    QList<QIcon> images;
    QList<TImageChoice> imageChoices;
    // The choice's text beside its picture.
    bool imageDescriptions = true;

    // Memo rows of an inspector.
    bool verticalScrollBar = false;
};

} // namespace zx

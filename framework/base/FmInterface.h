#pragma once

#include "core/connection/AccessValidator.h"
#include "framework/grid/ColumnEditor.h"

#include <QColor>
#include <QDomElement>
#include <QImage>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QFont;
class QPainter;

namespace zx {

class TDataSet;
class TField;
struct TGridCellDrawArgs;
class TReport;
class TSelection;
class TfmManager;

class TJValue;

// An opener's value as the datasets take it: null stays null, numbers and
// dates keep their kind, anything else is text.
TJValue VariantToJValue(const QVariant& v);

// What a closing form does with itself once its close handlers ran.
enum class TCloseAction { None, Hide, Free, Minimize };

// A form that edits a record through datasets of its own (the card) lets
// values given to an open window reach them. "table" is its header dataset.
class TFmDataSetHost {
public:
    virtual ~TFmDataSetHost() = default;
    // Null when the form has no dataset of that name.
    virtual TDataSet* findTable(const QString& name) = 0;
};

// ---- Arguments of the entity events; the members a handler may change are
// read back by the relays.
struct TFmCreateArgs { TSelection* sel = nullptr; QWidget* fm = nullptr; };
struct TFmCloseArgs { QWidget* fm = nullptr; TCloseAction action = TCloseAction::Free; };
struct TFmFormArgs { QWidget* fm = nullptr; };
struct TFmTableArgs { QWidget* fm = nullptr; TDataSet* table = nullptr; };
struct TFmActionArgs { QWidget* fm = nullptr; QString frameCaption; QString action; };
struct TFmButtonColumnArgs { QWidget* fm = nullptr; TDataSet* table = nullptr; QString fieldName; int absoluteIndex = 0; };
struct TFmFieldNameArgs { QWidget* fm = nullptr; TDataSet* table = nullptr; QString fieldName; };
struct TFmFieldChangeArgs { QWidget* fm = nullptr; TDataSet* table = nullptr; TField* field = nullptr; };
struct TFmGridDrawArgs {
    QWidget* fm = nullptr;
    TDataSet* table = nullptr;
    QWidget* grid = nullptr;
    QPainter* canvas = nullptr;
    QRect rect;
    QModelIndex node;
    int column = -1;
    bool selected = false, focused = false, newItemRow = false;
    // A group row of a grouped grid: no record stands behind it.
    bool groupRow = false;
    // The cell shows a check box; cleared, the cell is left empty.
    bool checkBox = false;
    QString text;
    QColor color;
    // The text's colour; invalid: the style's own.
    QColor textColor;
    QFont* font = nullptr;
    Qt::Alignment alignment;
    // A picture stretched into the cell over its background, in proportion.
    QImage image;
    bool done = false;
};
struct TFmCardDrawArgs {
    QWidget* fm = nullptr;
    TDataSet* table = nullptr;
    QWidget* cardEdit = nullptr;
    QString fieldName;
    QPainter* canvas = nullptr;
    QRect rect;
    QString text;
    QFont* font = nullptr;
    QColor color;
    // The value's text colour; invalid: the style's own.
    QColor textColor;
    bool done = false;
};
struct TFmTableEditingArgs { QWidget* fm = nullptr; TDataSet* table = nullptr; QString fieldName; bool allow = true; };
struct TFmMenuArgs { QWidget* fm = nullptr; TDataSet* table = nullptr; bool done = false; };
struct TFmDuplicateArgs { QWidget* fm = nullptr; QWidget* duplicatedFm = nullptr; bool done = false; };
struct TFmPageChangingArgs { QWidget* fm = nullptr; bool allowChange = true; };
struct TFmFilterPanelArgs { QWidget* fm = nullptr; QObject* formOrFrame = nullptr; QObject* sender = nullptr; bool done = false; };
// report: the print form about to be shown; the handler sets its variables
// and binds its data sets. done = true: the handler printed or refused.
struct TFmPrintReportArgs { QWidget* fm = nullptr; TReport* report = nullptr; bool done = false; };

// The grid column or inspector row whose button was pressed, as the form that
// shows it describes it.
struct TButtonColumn {
    // Kind and entity interface the builders gave the column.
    const TColumnEditor* editor = nullptr;
    QString caption;
    // A grid column: its in-place editor is not disabled and the grid edits in
    // place; a card row: the row is not read-only and the inspector edits.
    bool editable = false;
    // The frame of the card that holds the column; empty for the form's own.
    QString frameName;
};

// What the folder chooser of a folder column is asked: pick a folder of
// tableName and write its id and name into table.
struct TFolderFieldChoice {
    TDataSet* table = nullptr;
    QString tableName;
    QString idField;
    QString nameField;
    QString rootCaption;
    bool showDeleted = false;
};
// True when a folder was chosen (and written into the table).
using TFolderFieldChooser = std::function<bool(const TFolderFieldChoice&)>;

// The entity interface: names the form class to open for an entity, its
// captions and cards, and carries the events through which the owning
// subsystem configures and governs the generic forms. The object name is the
// interface name ("fiBank"), the scope of its settings.
class TFmInterface : public QObject, public TRightsDescriptor {
    Q_OBJECT
public:
    template <class Args> using TEvent = std::function<void(Args&)>;

    // With an owner the interface joins the process-wide registry that
    // TfmManager::findFmInterface searches; temporary copies have none.
    explicit TFmInterface(QObject* owner = nullptr, const QString& name = QString());
    ~TFmInterface() override;

    QString FormClass;
    QString Caption;
    QString CaptionNew;
    // Guarded: they empty themselves when their interface is destroyed.
    QPointer<TFmInterface> Card;
    QPointer<TFmInterface> CardNew;
    bool Enabled = true;
    int ImageIndex = -1;

    TEvent<TFmCreateArgs> OnFormCreate;
    TEvent<TFmCloseArgs> OnFormClose;
    TEvent<TFmTableArgs> AfterInsert, AfterRefresh, BeforeRefresh, BeforePost, AfterPost, BeforeDelete;
    TEvent<TFmActionArgs> OnActionClick;
    TEvent<TFmButtonColumnArgs> OnButtonColumnClick;
    TEvent<TFmFieldNameArgs> OnModalDialogClose;
    TEvent<TFmFieldChangeArgs> OnFieldChange;
    TEvent<TFmGridDrawArgs> OnGridDrawCell, OnGridDrawFooter;
    TEvent<TFmCardDrawArgs> OnCardDrawValue;
    TEvent<TFmTableArgs> OnCalcFields;
    TEvent<TFmTableEditingArgs> OnTableEditing;
    TEvent<TFmMenuArgs> OnMenuInsert, OnMenuEdit, OnMenuDelete;
    TEvent<TFmDuplicateArgs> OnDuplicate;
    TEvent<TFmFormArgs> OnPageChange;
    TEvent<TFmPageChangingArgs> OnPageChanging;
    TEvent<TFmFilterPanelArgs> OnFilterPanelChange;
    TEvent<TFmTableArgs> OnApply;
    TEvent<TFmPrintReportArgs> OnPrintReport;

    // Everything but the name, the template link, the chooser flag,
    // OnDuplicate and OnPageChanging.
    void copyFrom(const TFmInterface& source);
    // The interface a temporary copy was made from (the first one, also for a
    // copy of a copy); null for ordinary interfaces.
    TFmInterface* templateInterface() const { return m_template; }
    void setTemplateInterface(TFmInterface* source);
    bool chooser() const { return m_chooser; }
    void setChooser(bool on) { m_chooser = on; }

    // The first form manager; raises "fmManager not found." when none exists.
    static TfmManager* fmManager();
    // Interfaces created with an owner, in creation order.
    static const std::vector<TFmInterface*>& registry();

    // key "0" opens a list, "-1" or "" a new record, a record id its card.
    // values: name/value pairs. A non-modal opening of a record key (not a
    // new record's "-1") shows the window already open for it (giving an open card the values); a
    // modal one shows a new form and returns null once it closed.
    QWidget* open(const QVariantList& values, const QString& key, bool modal, QWidget* duplicateOf = nullptr);
    // Edits the auto-infill template of card in a modal card of this
    // interface (a temporary copy named after the card's interface).
    void editAutoInfill(QWidget* card);
    QWidget* findForm(const QString& key) const;
    void setFormKey(QWidget* form, const QString& key);
    // Every form opened through the interface calls it as it closes.
    void formClosed(QWidget* form);
    struct TOpenForm {
        QString key;
        QPointer<QWidget> form;
    };
    const std::vector<TOpenForm>& openForms() const { return m_forms; }
    bool isOpenForm(const QWidget* form) const;

    // Every "^identifier" replaced by that field's text, from the last caret
    // back, so that a value holding a caret is not expanded again.
    static QString expandCaption(const QString& caption, const TDataSet& dataSet);
    // The help topic named after the interface (for a copy: after the one
    // it was copied from); nothing without a help router.
    void showHelp() const;
    QString helpTopic() const;

    // ---- Rights: a temporary copy has the rights of its template.
    QString interfaceName() const override { return objectName(); }
    const TRightsDescriptor* rightsTemplate() const override { return m_template.data(); }

    // ---- Lookup choosers.
    // Lets the user pick a record from the list of templ in a modal chooser
    // that writes it into table. fm is the form that holds table; frameName
    // the frame within it, empty for the form's own table. When the key of
    // the lookup pair changed, OnModalDialogClose tells the owner.
    void showModalDialog(TDataSet* table, const QString& fieldName, const QString& caption, TFmInterface* templ,
                         const QString& keyField, const QString& nameField, const QString& searchText,
                         const QString& modalSD, QWidget* fm = nullptr, const QString& frameName = QString());
    // The name a chooser copy carries, a settings scope of its own.
    QString chooserName(const QString& frameName, const QString& fieldName) const;
    // A button of a grid column or card row built by the column builders.
    // Button 1 of a lookup opens the chosen record's card; button 0 of a
    // folder, journal or document column opens its chooser when editable,
    // button 1 of a folder clears it; journal and document buttons 1 open the
    // document. Anything else goes to OnButtonColumnClick, for forms of this
    // interface's class only. Button 0 of a lookup is the owning form's own
    // (showModalDialog with the column's interface and modalSD).
    void columnButtonClick(const TButtonColumn& column, int buttonIndex, QWidget* fm, TDataSet* table,
                           const QString& fieldName, const QString& searchText);
    // The folder dialogs install their chooser here; without one a folder
    // column's chooser is not available in this version.
    static void setFolderFieldChooser(TFolderFieldChooser chooser);
    static const TFolderFieldChooser& folderFieldChooser();
    // The card of the document a journal column points to (fieldName is the
    // journal prefix); nothing when the link is empty or no card exists.
    void openJournalDocument(const QString& fieldName, TDataSet* table, QWidget* fm);

    // ---- Relays: fire when a handler is set; return the var results.
    void doFormCreate(TSelection* sel, QWidget* fm);
    TCloseAction doFormClose(QWidget* fm, TCloseAction action);
    void doAfterInsert(QWidget* fm, TDataSet* table);
    void doBeforeDelete(QWidget* fm, TDataSet* table);
    void doBeforePost(QWidget* fm, TDataSet* table);
    void doAfterPost(QWidget* fm, TDataSet* table);
    void doAfterRefresh(QWidget* fm, TDataSet* table);
    void doBeforeRefresh(QWidget* fm, TDataSet* table);
    void doApply(QWidget* fm, TDataSet* table);
    void doActionClick(QWidget* fm, const QString& frameCaption, const QString& action);
    void doModalDialogClose(QWidget* fm, TDataSet* table, const QString& fieldName);
    void doPageChange(QWidget* fm);
    bool doPageChanging(QWidget* fm, bool allowChange);
    bool doFilterPanelChange(QWidget* fm, QObject* formOrFrame, QObject* sender, bool done);
    bool doMenuInsert(QWidget* fm, TDataSet* table);
    bool doMenuEdit(QWidget* fm, TDataSet* table);
    bool doMenuDelete(QWidget* fm, TDataSet* table);
    // These four fire only for forms of the open-forms list: a form still in
    // its constructor (OnFormCreate) is not listed yet and stays silent.
    void doFieldChange(QWidget* fm, TDataSet* table, TField* field);
    void doGridDrawCell(TFmGridDrawArgs& args);
    // A grid cell of an open form about to be drawn, as the grid describes
    // it, handed to OnGridDrawCell; what the handler changes (text, check
    // box, colour, alignment, picture, done) goes back into args. A handler that
    // raises leaves the cell as it was: a paint cannot be stopped.
    void drawGridCell(QWidget* fm, TDataSet* table, QWidget* grid, const QModelIndex& node, int column,
                      TGridCellDrawArgs& args);
    void doGridDrawFooter(TFmGridDrawArgs& args);
    bool doTableEditing(QWidget* fm, TDataSet* table, const QString& fieldName, bool allow);

    // ---- Settings in this interface's scope.
    QVariant getValue(const QString& name, const QVariant& def = QVariant());
    void putValue(const QString& name, const QVariant& value);
    void loadPosition(QWidget* form, bool modal);
    void loadProperty(QObject* component, const QString& propertyName, const QVariant& def, bool scale = false);
    QDomElement getSettingsElement(const QString& name);

private:
    template <class Args>
    static void fire(const TEvent<Args>& event, Args& args)
    {
        if (event)
            event(args);
    }
    void applyValues(QWidget* form, const QVariantList& values);
    QWidget* showModal(QWidget* form);
    QWidget* construct();
    void forget(QWidget* form);

    std::vector<TOpenForm> m_forms;
    QPointer<TFmInterface> m_template;
    bool m_chooser = false;
    bool m_registered = false;
};

// ---- The usual shapes of an entity's interfaces, joining the registry under
// owner.
// A list (TfmTable) whose records open in card, for editing and for new ones.
TFmInterface* NewListInterface(QObject* owner, const QString& name, const QString& caption,
                               TFmInterface* card = nullptr);
// A card (TfmCard) with its captions for a record ("^field" expanded) and for
// a new one.
TFmInterface* NewCardInterface(QObject* owner, const QString& name, const QString& caption,
                               const QString& captionNew);

// Opens the window of the interface named fiName from the form from, modal
// exactly when from has no parent window (it was itself shown modally).
// Raises "Не реализовано в этой версии" when this build has no such window.
QWidget* OpenInterfaceFrom(QWidget* from, const QString& fiName, const QString& key,
                           const QVariantList& values = {});

} // namespace zx

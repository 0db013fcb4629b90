#pragma once

#include "framework/base/CoverTarget.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/RecordNotify.h"
#include "framework/forms/CardLinks.h"
#include "framework/grid/InspectorLayoutModel.h"

#include "core/data/JTable.h"
#include "core/query/Selection.h"

#include <QDomElement>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace zx {

class TCardAttachments;
class TCardPage;
class TCardPicturePane;
class TfrPage;
class TfrTable;
class TfrTreeList;
class TReport;
class TDatabaseStructure;
class TInspectorView;
class TInternalFrame;
class TJClient;
class TJTransport;
class TTableStructure;
class TfrCard;
class TfrMemo;

// ---- Rules of the card that need no window, named so tests reach them.

// What an opener's value name asks: a header field, a new row of a page
// ("table1+qty") or the current row of a page ("table2-qty").
struct TCardValueTarget {
    enum Kind { Header, InsertRow, EditRow } kind = Header;
    int pageIndex = -1; // "table1".."table3" are pages 0..2
    QString fieldName;
};
// Raises the translated "Table <text> not found." for another page name.
TCardValueTarget ParseCardValueName(const QString& name);

// One inspector row as the duplicate copy sees it.
struct TCardCopyRow {
    QString fieldName;
    TEditorKind kind = TEditorKind::Text;
    bool isCategory = false;
    QString modalSD;
};
// The fields a duplicate copies for these rows: journal and document rows
// their companions (the header copy journals also "_amount" and
// "_currency"), plain data fields their value, the id of the lookup pair
// named after them and, for a lookup row, the destinations of its modalSD.
// A header of a document table leaves "docNo" and "docDt" to the new record.
// Only fields of target are named; the key field never is.
QStringList CardCopyFields(const std::vector<TCardCopyRow>& rows, const TDataSet& target, const TSelection& sel,
                           bool header, bool documentTable);

// The card's decision after its before-save steps: nothing changed (nothing
// is sent), the user refused the confirmation, or post.
enum class TCardApplyStep { NothingChanged, Refused, Post };

// The sound card for a record of any entity whose interface names the form
// class "TfmCard": a header inspector, pages below it, record commands, and
// OK / Cancel / Apply. It loads the record with all its pages in one request
// batch and saves the header with all page changes in one post array.
class TfmCard : public QWidget, public TCoverTarget, public TFmDataSetHost, public TRecordPageHost {
    Q_OBJECT
public:
    // Built from the form manager's pending open request; see the
    // constructor's steps. Raises "Unknown TfmInterface." and the request's
    // errors.
    explicit TfmCard(QWidget* parent = nullptr);
    ~TfmCard() override;

    // The form class is known under "TfmCard" once this ran (program start).
    static void registerClass();
    // The connection cards load and save through (the main connection).
    static void setConnection(TJTransport* connection);
    static TJTransport* connection();

    // ---- Components the entity handlers use.
    QToolBar* topToolBar = nullptr;
    QAction *mnRefresh = nullptr, *mnNewElement = nullptr, *mnDuplicate = nullptr, *mnApply = nullptr,
            *mnDelete = nullptr, *mnDeleteRestore = nullptr, *mnPrintReport = nullptr, *mnCopyCard = nullptr,
            *mnCustomizing = nullptr, *mnShowAllColumns = nullptr, *mnVerticalList = nullptr, *mnPicture = nullptr,
            *mnAutoInfill = nullptr, *mnIsActualDivider = nullptr, *mnRegMoving = nullptr,
            *mnDocSubordination = nullptr, *mnHistory = nullptr, *mnIsActual = nullptr,
            *mnAttachmentDivider = nullptr, *mnAttachment = nullptr, *mnActionDivider = nullptr,
            *mnAction = nullptr, *mnMerge = nullptr;
    QMenu* pmAction = nullptr;
    QWidget* pnBottom = nullptr;
    QPushButton *btOk = nullptr, *btCancel = nullptr, *btApply = nullptr;
    QWidget* pnTop = nullptr;
    TInspectorView* cardEdit = nullptr;
    QSplitter* Splitter = nullptr;
    QTabWidget* PageControl = nullptr;
    TJTable table;
    QTimer Timer;

    // ---- State read by entity handlers.
    bool firstLoad = true;
    bool duplicating = false;
    bool fClosing = false;
    QVariantList fValues;
    QString fSearchText;
    bool canInsert = true, canCopyRec = true, canDelete = true, canDeleteMark = true, canDuplicate = true,
         canMerge = true;
    bool fAutoInfill = false;
    QHash<QString, QVariant> fStorage;

    TFmInterface* fmInterface() const { return fFmInterface; }
    TSelection& selection() { return fSelection; }
    TfmCard* sourceCard() const { return fSourceCard; }
    const std::vector<std::shared_ptr<TReport>>& printReports() const { return fPrintReports; }
    const std::vector<QPointer<QWidget>>& frames() const { return fFrames; }

    // ---- Operations.
    void refreshCard();
    // False only when a posted document came back with posting errors (the
    // message has been shown); raises when validation or the server refuses.
    bool apply(bool refresh);
    // A document card whose required rows only mark what the user is
    // expected to fill: its save sends the record with them empty, and the
    // server's posting lists what it lacks on the "Ошибки проведения" page.
    // Any other card refuses to save while a required row is empty.
    void setSavesDrafts(bool on) { m_savesDrafts = on; }
    bool savesDrafts() const { return m_savesDrafts; }
    void notifyRecordChanged();
    void updateRights();
    // Asks, closes; false when the card stayed open.
    bool closeCard();
    // The header's field builder: the row's index in the inspector.
    int addField(const QString& fieldName, const QString& caption, const QString& kind,
                 TFmInterface* fmInterface = nullptr, bool required = false, const QString& modalSD = QString());
    void rowButtonClick(int row, int buttonIndex);
    // The list a row's button opens to choose its value, changed after the
    // set-up (a row whose records depend on another field); false when no
    // row shows fieldName.
    bool setRowChooser(const QString& fieldName, TFmInterface* fmInterface);
    TFmInterface* rowChooser(const QString& fieldName) const;

    // ---- The services around the record.
    // The "Файлы" button and its menu; null when the card has none.
    TCardAttachments* attachments() const { return m_attachments; }
    TCardPicturePane* picturePane() const { return m_picturePane; }
    TCardLinks& links() { return m_links; }
    // The "Файлы" button: posts the pending inspector edit, builds the menu.
    void attachmentClick();
    void historyClick();
    void regMovingClick();
    void docSubordinationClick();
    void mergeClick();

    // ---- The page interface.
    TfrTable* addTablePage(const QString& caption, TSelection* sel);
    TfrTreeList* addTreeListPage(const QString& caption, TSelection* sel, const QString& parentField);
    TfrCard* addCardPage(const QString& caption);
    TfrMemo* addMemoPage(const QString& caption, const QString& fieldName);
    // make builds the frame (owner: the card).
    TInternalFrame* addFramePage(const QString& caption, const std::function<TInternalFrame*(QWidget*)>& make);
    void deleteAction(const QString& caption);
    TJTable* getTableByPage(const QString& caption) const;
    QWidget* findFrameByPage(const QString& caption) const;
    QWidget* getFrameByPage(const QString& caption) const;
    QWidget* getTabSheetByPage(const QString& caption) const;
    int getPageIndex(const QString& caption) const;
    // While OnPageChanging runs the tab control already shows the new page;
    // this is the page being left (-1 before any page was shown).
    int pageBeingLeft() const { return m_lastPage; }
    void setFrameCaption(QWidget* frame, const QString& caption, bool highlighted);
    void restoreActivePage();
    // The header's stored height (by default its rows' heights and 8), at
    // most half the room of header and pages; done as the card is shown.
    void restoreTopHeight();
    // The record's picture: the picture pane and its command appear once
    // the id field is set.
    void setPictureFields(const QString& idField, const QString& versionField, const QString& nameField,
                          TFmInterface* fmInterface, bool readOnly);
    void loadPicture();
    // The untranslated caption a frame keeps; empty for a foreign widget.
    static QString pageCaptionOf(const QWidget* frame);

    // The print menu's callback: saves pending changes (Cancel sets done),
    // binds "table" to the record and "table1".."table3" to the table pages,
    // sets the variable "ID" and lets OnPrintReport have its say.
    static void beforePrintProc(QWidget* fm, TReport& report, bool design, bool& done);

    // What apply would do now, after the before-save steps; the confirmation
    // is asked here.
    TCardApplyStep applyDecision();
    // Unposted changes in the header or any page.
    bool hasChanges() const;
    // The "Ошибки проведения" tab follows "actError".
    void updateActErrorPage();

    // ---- TCoverTarget
    QWidget* coverWidget() override { return this; }
    void addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex) override;
    void addPrintReport(std::shared_ptr<TReport> report) override;
    void setCanInsert(bool on) override { canInsert = on; }
    void setCanCopyRec(bool on) override { canCopyRec = on; }
    void setCanDelete(bool on) override { canDelete = on; }
    void setCanDeleteMark(bool on) override { canDeleteMark = on; }
    void setCanDuplicate(bool on) override { canDuplicate = on; }
    void setCanMerge(bool on) override { canMerge = on; }
    int addCoverField(const TCoverColumnSpec& spec) override;
    TCoverTarget* addCoverTablePage(TSelection* sel, const QString& caption) override;
    TCoverTarget* addCoverTreeListPage(TSelection* sel, const QString& caption, const QString& parentField) override;

    // ---- Details without a page.
    // A detail of the record that no page shows, kept under name (the rows a
    // handler keeps behind a page of its own, such as a price history): its
    // table is tied to the header by linkField, loaded with the header in the
    // card's one batch, saved in the header's post array and counted by
    // hasChanges. The handler gives its selection FROM, update table and
    // columns (see addHiddenDetail in Cover.h). A name already taken raises
    // "Table \"<name>\" already exists (TfmCard.addHiddenDetail).".
    TJTable* addHiddenDetail(const QString& name, const QString& linkField);
    // Null when no such detail was added; names compare without regard to case.
    TJTable* findHiddenDetail(const QString& name) const;
    TSelection* hiddenDetailSelection(const QString& name) const;

    // ---- TFmDataSetHost: "table", "table1".."table3" and the hidden details
    // by their names.
    TDataSet* findTable(const QString& name) override;
    // Where the autoinfill templates plug in: applied to every new record as
    // it is made (an error there is a warning only), and saved by an
    // autoinfill card's apply.
    static std::function<void(TfmCard&)>& autoInfillLoader();
    static std::function<void(TfmCard&)>& autoInfillSaver();

    // ---- Templates of new records.
    // Applies the stored template to the new record (the loader hook when
    // one is set).
    void loadAutoInfill();
    // Writes the template of an autoinfill card; nothing reaches the server.
    void saveAutoInfill();
    // The load of an autoinfill card: an empty new record with the template.
    void refreshAutoInfill();
    // Adapts an autoinfill card: no defaults, read-only rows and pages hidden.
    void prepareAutoInfill();
    // Some header row, inspector page row or memo page edits the field.
    bool isEditableField(const QString& fieldName) const;

    // ---- TRecordPageHost
    std::vector<TRecordChangeListener*> recordUpdatePages() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Every page takes in the record just loaded (or the new one filled).
    void framesAfterLoad();
    void buildForm();
    // The steps of creation after the design, from the manager's pending request.
    void createFromRequest();
    // What the destructor undoes, also for a card whose creation failed.
    void releaseParts();
    QAction* makeAction(const QString& name, const QString& hint, void (TfmCard::*handler)());
    void run(const std::function<void()>& work);
    void firstLoadTick();
    void applyValuePairs();
    void copyFromSource();
    void afterInsert();
    void fieldChanged(TField& field);
    void syncIsActual();
    void setCaptionFromRecord();
    QString recordKey() const;
    bool isNewKey() const;
    TTableStructure* schemaTable() const;
    bool isPostedDocument() const;
    void pageChanged(int index);
    void runPrepareSteps();
    void runSaveSettings();
    QWidget* addPage(const QString& caption, QWidget* frame);
    TCardPage* detailFrame(int index) const;
    void bindDetailPage(TfrPage* frame, const QString& caption, TSelection* sel);
    std::vector<TCardCopyRow> headerCopyRows() const;
    void bindServices();
    QDomElement autoInfillElement() const;
    QStringList autoInfillPageColumns(TCardPage& page) const;
    void placePicturePane();
    TJClient* serviceConnection() const;

    // The menu commands.
    void refreshClick();
    void newElementClick();
    void duplicateClick();
    void applyClick();
    void deleteClick();
    void deleteRestoreClick();
    void isActualClick();
    void copyCardClick();
    void customizingClick();
    void showAllColumnsClick();
    void verticalListClick();
    void okClick();
    void autoInfillClick();
    void printReportClick();

    QPointer<TFmInterface> fFmInterface;
    TSelection fSelection;
    QPointer<TfmCard> fSourceCard;
    QPointer<QWidget> fAutoInfillCard;
    std::vector<std::shared_ptr<TReport>> fPrintReports;
    std::vector<QPointer<QWidget>> fFrames;
    std::unique_ptr<TFormRights> m_rights;
    InspectorLayoutModel m_headerLayout;
    // By inspector row id.
    std::vector<InspectorLayoutModel::Row> m_headerRows;
    bool m_modal = false;
    bool m_closed = false;
    bool m_savesDrafts = false;
    bool m_syncing = false;
    bool m_layoutLoaded = false;
    int m_lastPage = -1;
    QPointer<QWidget> m_actErrorSheet;
    TCardAttachments* m_attachments = nullptr;
    TCardPicturePane* m_picturePane = nullptr;
    QSplitter* m_imageSplitter = nullptr;
    TCardLinks m_links;
    struct THiddenDetail {
        QString name;
        TSelection* selection = nullptr; // owned by fSelection
        std::unique_ptr<TJTable> table;
    };
    // After the header's table: a detail goes before its master.
    std::vector<THiddenDetail> m_hiddenDetails;
};

} // namespace zx

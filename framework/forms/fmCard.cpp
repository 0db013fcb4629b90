/*
 * Builds and runs the window that shows one database record: an inspector for the header fields,
 * tabbed pages for its details, a toolbar and a picture pane. The constructor makes the widgets,
 * reads the form manager's pending request and lets the entity add rows and pages, and a short
 * timer then starts the first load once construction is over. A load reads the header and the
 * pages bound to it, fills a new record from automatic values, given values and a source card in
 * that order, and then refreshes the pages, title and buttons. Pages sit in one list whose order
 * must match the tabs, and header rows in another that is indexed by inspector row id, so both are
 * looked up by position. Before the header table goes, the pages must be deleted and the inspector
 * and selection detached.
 */
#include "framework/forms/fmCard.h"

#include "framework/base/CardContext.h"
#include "framework/base/CommandIcons.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/dialogs/CardAttachments.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/forms/InternalFrame.h"
#include "framework/forms/fmCardHelpers.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/forms/frTreeList.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// The pointer lives in a function-local static and is returned by reference, so that setConnection
// writes and connection reads the same one. It is null until it is set.
TJTransport*& connectionSlot()
{
    static TJTransport* connection = nullptr;
    return connection;
}

// A page's frame caption, kept untranslated on the frame.
const char* const kPageCaption = "zxPageCaption";

} // namespace

// ---------------------------------------------------------------------------
// Rules without a window

TCardValueTarget ParseCardValueName(const QString& name)
{
    // A plus sign is looked for before a minus sign, and the text before the sign is the page.
    // "table2+price" gives InsertRow, page index 1 and field "price"; "table1-qty" gives EditRow,
    // page index 0 and field "qty". A name with neither sign is a header field as a whole. Because
    // plus comes first, "table1-a+b" asks for a page called "table1-a" and raises.
    TCardValueTarget target;
    qsizetype at = name.indexOf(u'+');
    if (at >= 0) {
        target.kind = TCardValueTarget::InsertRow;
    } else {
        at = name.indexOf(u'-');
        if (at < 0) {
            target.fieldName = name;
            return target;
        }
        target.kind = TCardValueTarget::EditRow;
    }
    const QString page = name.left(at);
    target.fieldName = name.mid(at + 1);
    // The position in this list is the page index, counted from zero, while the names count from
    // one. A fourth page can be reached by name only after it is added here.
    static const QStringList pages = {QStringLiteral("table1"), QStringLiteral("table2"), QStringLiteral("table3")};
    for (int i = 0; i < pages.size(); ++i)
        if (CardSameText(page, pages[i])) {
            target.pageIndex = i;
            return target;
        }
    // A sign with an unknown page before it is an error rather than a header field, so a mistyped
    // page does not pass unnoticed.
    throw Error(Translate(QStringLiteral("Table ")) + page + Translate(QStringLiteral(" not found.")));
}

// Works out which fields a duplicate takes over, from the kinds of the rows shown and not from the
// whole dataset. The result keeps row order and holds no name twice, no key field and no name that
// the target lacks, so the caller can write each one without a further check.
QStringList CardCopyFields(const std::vector<TCardCopyRow>& rows, const TDataSet& target, const TSelection& sel,
                           bool header, bool documentTable)
{
    QStringList out;
    // Every name passes through this filter. A linear search for repeats is enough for a card's
    // few fields, and it is needed because two rows may lead to the same id or destination column.
    const auto add = [&](const QString& name) {
        if (name.isEmpty() || CardSameText(name, sel.keyField) || !target.findField(name))
            return;
        for (const QString& seen : out)
            if (CardSameText(seen, name))
                return;
        out << name;
    };
    // A row shows a name while the record stores an id beside it. The id has to be copied too, or
    // the duplicate would show one value and store another; a name without a modal pair adds
    // nothing.
    const auto addPairId = [&](const QString& nameAlias) {
        if (const TModalPair* pair = sel.findModalPair(nameAlias))
            add(pair->idAlias);
    };
    // The row's own field must exist in the target before any name derived from it is considered,
    // so a category line or an unbound row contributes nothing.
    for (const TCardCopyRow& row : rows) {
        const QString& f = row.fieldName;
        if (row.isCategory || f.isEmpty() || CardSameText(f, sel.keyField) || !target.findField(f))
            continue;
        // A Journ row stands for a group of columns named after it. For a row "base", the id
        // paired with "base_docNo" comes first, then "base_docNo", "base_docId", "base_docDt" and
        // the rest, each still subject to the filter in add.
        if (row.kind == TEditorKind::Journ) {
            addPairId(f + QStringLiteral("_docNo"));
            QStringList suffixes = {QStringLiteral("_docNo"), QStringLiteral("_docId"), QStringLiteral("_docDt"),
                                    QStringLiteral("_table_id"), QStringLiteral("_table_caption")};
            // The amount and currency columns are taken for header rows and left out for rows of a
            // page.
            if (header)
                suffixes << QStringLiteral("_amount") << QStringLiteral("_currency");
            for (const QString& s : suffixes)
                add(f + s);
        } else if (row.kind == TEditorKind::Doc) {
            addPairId(f + QStringLiteral("_docNo"));
            add(f + QStringLiteral("_docNo"));
            add(f + QStringLiteral("_docDt"));
        } else {
            const TField* field = target.findField(f);
            // Calculated and lookup values are not stored in the field itself, so there is nothing
            // to copy. Skipping here also skips the row's pair id and destinations.
            if (field->calculated() || field->lookup())
                continue;
            // A copied document must not take over the date and number of its source. This holds
            // just for the header of a document table; in other tables fields with these names are
            // copied like the rest.
            if (header && documentTable && (CardSameText(f, QStringLiteral("docDt")) || CardSameText(f, QStringLiteral("docNo"))))
                continue;
            add(f);
            addPairId(f);
            // Choosing a value in such a row also fills other fields, named as destinations in
            // modalSD. They are copied along with it, since copying does not run the choice again.
            if (row.kind == TEditorKind::Modal || row.kind == TEditorKind::Lookup) {
                QStringList destinations;
                ParseModalSD(row.modalSD, nullptr, &destinations);
                for (const QString& d : destinations)
                    add(d);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Creation

void TfmCard::registerClass()
{
    TfmManager::registerFormClass(QStringLiteral("TfmCard"), [] { return new TfmCard; });
}

// Only the pointer is stored; nothing here deletes it. createFromRequest hands it to the header
// table, so set it before cards are made: a later change does not reach the table of a card that
// already exists.
void TfmCard::setConnection(TJTransport* connection)
{
    connectionSlot() = connection;
}

TJTransport* TfmCard::connection()
{
    return connectionSlot();
}

// The widgets must exist before the request is handled, because createFromRequest shows and hides
// actions and the entity adds its rows and pages to them. An exception from the second step
// reaches the caller after the parts are released.
TfmCard::TfmCard(QWidget* parent) : QWidget(parent)
{
    // 1-2: the design, the flags as declared.
    buildForm();
    // A card whose making fails gets no destructor, yet its child widgets
    // still go with the base class, after the datasets they show.
    try {
        createFromRequest();
    } catch (...) {
        releaseParts();
        throw;
    }
}

// Takes everything it needs from the manager's pending request first, then lets the entity build
// its part, and only afterwards decides which commands are visible, since that depends on the
// rows, columns and flags the entity has set.
void TfmCard::createFromRequest()
{
    // 3-8: the pending request.
    TfmManager* manager = TFmInterface::fmManager();
    fFmInterface = manager->requestedInterface();
    const TOpenRequest& request = manager->request();
    fSelection.setTable(&table);
    // An empty key becomes "-1", which isNewKey reads as a new record.
    fSelection.recordId = request.requestKey.isEmpty() ? QStringLiteral("-1") : request.requestKey;
    table.JClient = connection();
    m_modal = request.requestModal;
    fValues = request.requestValues;
    // The source must be a card of this class because copyFromSource reads its table and pages
    // directly.
    if (request.duplicateOf) {
        auto* source = qobject_cast<TfmCard*>(request.duplicateOf.data());
        if (!source)
            throw Error(QStringLiteral("Duplicated form is not TfmCard (TfmCard.create)."));
        fSourceCard = source;
    }
    fAutoInfill = request.autoInfill;
    // This is the last read of the request, so it no longer matters to this card if the entity's
    // code below changes what the manager holds.
    QWidget* autoInfillCaller = request.autoInfillCard;

    // 9
    fFmInterface->loadPosition(this, m_modal);
    m_rights = std::make_unique<TFormRights>(fFmInterface, TRightsFormKind::Card, QStringLiteral("TfmCard"),
                                             [this] { updateRights(); });

    // 10: the entity builds the rest.
    fFmInterface->doFormCreate(&fSelection, this);

    // 11
    if (cardEdit->inspectorModel()->rowTotal() == 0) {
        // Without header rows the inspector's commands have nothing to act on, so they go with the
        // panel. restoreTopHeight also tests that the panel is hidden.
        pnTop->hide();
        for (QAction* a : {mnCopyCard, mnCustomizing, mnShowAllColumns, mnVerticalList})
            a->setVisible(false);
    }
    // 12: new records of this entity are made in another card.
    if (fFmInterface->CardNew && fFmInterface->CardNew != fFmInterface) {
        mnAutoInfill->setVisible(false);
        mnDuplicate->setVisible(false);
    }
    // 13
    if (fAutoInfill) {
        // The calling card is checked here and not when the request is read, as it matters only in
        // this mode. A wrong caller raises, and the constructor then releases what was built.
        auto* caller = qobject_cast<TfmCard*>(autoInfillCaller);
        if (!caller)
            throw Error(QStringLiteral("Autoinfill Calling Form must be TfmCard"));
        fAutoInfillCard = caller;
        prepareAutoInfill();
        setWindowTitle(Translate(QStringLiteral("Автозаполнение")));
        for (QAction* a : {mnNewElement, mnDelete, mnDeleteRestore, mnCustomizing, mnAutoInfill, mnActionDivider, mnAction})
            a->setVisible(false);
    }
    // 14
    if (!canInsert)
        mnNewElement->setVisible(false);
    if (!canDelete)
        mnDelete->setVisible(false);
    if (!canDeleteMark)
        mnDeleteRestore->setVisible(false);
    if (!canDuplicate)
        mnDuplicate->setVisible(false);
    // 15
    mnVerticalList->setChecked(!cardEdit->autoBandCount());
    // 16
    if (!fSelection.columnExists(QStringLiteral("isDeleted")))
        mnDeleteRestore->setVisible(false);
    // The divider is hidden with its button, or an empty group would remain on the toolbar.
    // columnExists depends on the selection the entity has filled, so these tests must follow
    // doFormCreate.
    if (!fSelection.columnExists(QStringLiteral("isActual"))) {
        mnIsActual->setVisible(false);
        mnIsActualDivider->setVisible(false);
    }
    // 17
    const bool attachments = !fSelection.tableName.isEmpty() && !fAutoInfill &&
                             fSelection.columnExists(QStringLiteral("attachment_count"));
    mnAttachment->setVisible(attachments);
    mnAttachmentDivider->setVisible(attachments);
    // 18: a schema that cannot answer only leaves these buttons as they are.
    try {
        // A null result means the card has no table name or its connection is not a TJClient. The
        // buttons then stay as buildForm left them, which is hidden for these register, document,
        // merge and history commands.
        if (TTableStructure* t = schemaTable()) {
            const bool document = t->tableType == TTableStructure::kDocumentTable;
            if (document) {
                mnDuplicate->setToolTip(Translate(QStringLiteral("Скопировать документ")));
                mnRegMoving->setVisible(!t->registers.isEmpty());
                mnDocSubordination->setVisible(true);
            }
            // The merge command sits inside the action menu, so the menu's button has to be shown
            // with it even when the entity has added no action.
            if (t->tableType == 1 && canMerge) {
                mnMerge->setVisible(true);
                mnAction->setVisible(true);
            }
            mnHistory->setVisible(t->hasHistoryTable);
        }
    } catch (const Error&) {
    }
    bindServices();
    // 19-21
    restoreActivePage();
    runPrepareSteps();
    updateRights();
    m_rights->registerForm();
    // The load is put off until the event loop runs, so the code that creates the card gets it
    // back before any data is read or any load error is shown.
    Timer.start();
}

TfmCard::~TfmCard()
{
    releaseParts();
}

// Serves both the destructor and a constructor that failed halfway, so it must cope with parts
// that were not made yet. The order matters: the timer and rights callbacks stop first, then
// borrowed datasets are released, then the pages go, and the header's table is let go last.
void TfmCard::releaseParts()
{
    Timer.stop();
    if (m_rights)
        m_rights->unregisterForm();
    // A page may show another page's dataset (two views of the same lines):
    // it lets go before any page's table is gone.
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* page = qobject_cast<TfrTable*>(f.data()); page && page->grid && page->grid->dataSet() != &page->table)
            page->grid->setDataSet(nullptr);
    // The pages' tables are details of the header: they go first.
    for (const QPointer<QWidget>& f : fFrames)
        delete f.data();
    // The list holds guarded pointers, so a page that was destroyed earlier reads as null and
    // deleting it does nothing.
    fFrames.clear();
    m_hiddenDetails.clear();
    // The inspector is a child widget and outlives the header's dataset.
    if (cardEdit)
        cardEdit->setDataSet(nullptr);
    // The selection was given the address of the table member in createFromRequest and must not
    // keep it while the members are destroyed.
    fSelection.setTable(nullptr);
}

// Makes all the fixed widgets and connects them, before fFmInterface is known. Commands that
// depend on the table or the entity start hidden and are shown later, and hooks that can run early
// test the interface first.
void TfmCard::buildForm()
{
    setMinimumHeight(250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    topToolBar = new QToolBar(this);
    topToolBar->setObjectName(QStringLiteral("topToolBar"));
    layout->addWidget(topToolBar);
    mnRefresh = makeAction(QStringLiteral("mnRefresh"), QStringLiteral("Обновить"), &TfmCard::refreshClick);
    mnRefresh->setShortcut(Qt::Key_F5);
    mnNewElement = makeAction(QStringLiteral("mnNewElement"), QStringLiteral("Создать элемент"), &TfmCard::newElementClick);
    mnDuplicate = makeAction(QStringLiteral("mnDuplicate"), QStringLiteral("Скопировать элемент"), &TfmCard::duplicateClick);
    mnApply = makeAction(QStringLiteral("mnApply"), QStringLiteral("Применить"), &TfmCard::applyClick);
    mnApply->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnDelete = makeAction(QStringLiteral("mnDelete"), QStringLiteral("Удалить"), &TfmCard::deleteClick);
    mnDeleteRestore = makeAction(QStringLiteral("mnDeleteRestore"), QStringLiteral("Пометка об удалении"),
                                 &TfmCard::deleteRestoreClick);
    mnDeleteRestore->setCheckable(true);
    mnPrintReport = makeAction(QStringLiteral("mnPrintReport"), QStringLiteral("Печать"), &TfmCard::printReportClick);
    topToolBar->addSeparator();
    mnCopyCard = makeAction(QStringLiteral("mnCopyCard"), QStringLiteral("Копировать"), &TfmCard::copyCardClick);
    mnCustomizing = makeAction(QStringLiteral("mnCustomizing"), QStringLiteral("Отображаемые поля..."),
                               &TfmCard::customizingClick);
    mnShowAllColumns = makeAction(QStringLiteral("mnShowAllColumns"), QStringLiteral("Отобразить все поля"),
                                  &TfmCard::showAllColumnsClick);
    mnVerticalList = makeAction(QStringLiteral("mnVerticalList"), QStringLiteral("Вертикальный список"),
                                &TfmCard::verticalListClick);
    mnVerticalList->setCheckable(true);
    // It has no handler of its own: the action is tied to the picture pane's action further down,
    // which does the work.
    mnPicture = makeAction(QStringLiteral("mnPicture"), QStringLiteral("Изображение"), nullptr);
    mnPicture->setCheckable(true);
    mnPicture->setVisible(false);
    mnAutoInfill = makeAction(QStringLiteral("mnAutoInfill"), QStringLiteral("Автозаполнение"), &TfmCard::autoInfillClick);
    // Dividers that belong to an optional button are kept in members so that both can be hidden
    // together.
    mnIsActualDivider = topToolBar->addSeparator();
    mnRegMoving = makeAction(QStringLiteral("mnRegMoving"), QStringLiteral("Движения по регистрам"),
                             &TfmCard::regMovingClick);
    mnRegMoving->setVisible(false);
    mnDocSubordination = makeAction(QStringLiteral("mnDocSubordination"),
                                    QStringLiteral("Структура подчиненности документов"),
                                    &TfmCard::docSubordinationClick);
    mnDocSubordination->setVisible(false);
    mnHistory = makeAction(QStringLiteral("mnHistory"), QStringLiteral("История изменений"), &TfmCard::historyClick);
    mnHistory->setVisible(false);
    topToolBar->addSeparator();
    mnIsActual = makeAction(QStringLiteral("mnIsActual"), QStringLiteral("Проведен"), &TfmCard::isActualClick);
    mnIsActual->setText(Translate(QStringLiteral("Проведен")));
    mnIsActual->setCheckable(true);
    mnAttachmentDivider = topToolBar->addSeparator();
    m_attachments = new TCardAttachments(this, serviceConnection());
    // A value still being typed in the inspector is posted before the files menu opens, so that
    // the menu works with the record as the user sees it.
    m_attachments->BeforeMenu = [this] { cardEdit->postEditor(); };
    // A toolbar shows and hides an added widget through the action returned here. Visibility is
    // therefore set on mnAttachment and not on the button itself.
    mnAttachment = topToolBar->addWidget(m_attachments->button());
    mnAttachment->setObjectName(QStringLiteral("mnAttachment"));
    mnAttachment->setText(Translate(QStringLiteral("Файлы")));
    mnActionDivider = topToolBar->addSeparator();
    mnActionDivider->setVisible(false);
    pmAction = new QMenu(this);
    pmAction->setObjectName(QStringLiteral("pmAction"));
    mnAction = makeAction(QStringLiteral("mnAction"), QStringLiteral("Действия"), nullptr);
    mnAction->setText(Translate(QStringLiteral("Действия")));
    mnAction->setMenu(pmAction);
    mnAction->setVisible(false);
    // A click on the body of the button triggers the action instead of opening the menu, so the
    // menu is opened by hand. The inspector's editor is posted first, because an entity's action
    // may read the record.
    connect(mnAction, &QAction::triggered, this, [this] {
        Guarded([this] {
            cardEdit->postEditor();
            if (auto* button = qobject_cast<QToolButton*>(topToolBar->widgetForAction(mnAction)))
                button->showMenu();
        });
    });
    mnMerge = pmAction->addAction(Translate(QStringLiteral("Объединить элементы...")));
    mnMerge->setObjectName(QStringLiteral("mnMerge"));
    mnMerge->setVisible(false);
    connect(mnMerge, &QAction::triggered, this, [this] { Guarded([this] { mergeClick(); }); });
    DecorateCommandBar(topToolBar);

    // The picture pane sits beside the header and the pages, at either edge.
    m_imageSplitter = new QSplitter(Qt::Horizontal, this);
    m_imageSplitter->setObjectName(QStringLiteral("splImage"));
    m_imageSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_imageSplitter, 1);
    Splitter = new QSplitter(Qt::Vertical, m_imageSplitter);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    m_imageSplitter->addWidget(Splitter);
    // Extra width goes to the header and pages when the window grows, while the picture pane keeps
    // its size.
    m_imageSplitter->setStretchFactor(0, 1);
    m_picturePane = new TCardPicturePane(m_imageSplitter, serviceConnection());
    m_picturePane->table = &table;
    m_imageSplitter->addWidget(m_picturePane);
    connect(m_picturePane, &TCardPicturePane::placementChanged, this, [this] { placePicturePane(); });
    // The toolbar's command and the pane's own follow each other.
    connect(mnPicture, &QAction::toggled, m_picturePane->mnPicture, &QAction::setChecked);
    // The two connections do not chase each other: setChecked emits toggled only when the state
    // really changes, so the second call ends the round.
    connect(m_picturePane->mnPicture, &QAction::toggled, mnPicture, &QAction::setChecked);
    // The notifier is shared and may outlive this card. Passing the card as the context object
    // makes Qt drop the connection when the card is destroyed.
    connect(&TCardContext::pictureNotifier(), &TPictureChangeNotifier::pictureCacheChanged, this,
            [this] { loadPicture(); });
    pnTop = new QWidget(Splitter);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    auto* topLayout = new QVBoxLayout(pnTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    cardEdit = new TInspectorView(pnTop);
    cardEdit->setObjectName(QStringLiteral("cardEdit"));
    cardEdit->setDataSet(&table);
    cardEdit->setAutoRowHeight(true);
    topLayout->addWidget(cardEdit);
    // The typed text travels in fSearchText because rowButtonClick takes only the row and button;
    // that method clears it again when it returns.
    connect(cardEdit, &TInspectorView::rowButtonClicked, this, [this](int id, int button, const QString& typed) {
        Guarded([&] {
            fSearchText = typed;
            rowButtonClick(id, button);
        });
    });
    // The entity may refuse the edit of the focused row.
    cardEdit->setEditingHook(std::make_shared<const TEditingHook>([this](TEditingArgs& args) {
        // Without an interface the verdict already in args stands. With one, that verdict is
        // passed in and the entity's answer replaces it.
        if (fFmInterface)
            args.allow = fFmInterface->doTableEditing(this, &table, args.fieldName, args.allow);
    }));
    // Lets the entity change how a value is drawn. Text and colours are copied into the entity's
    // arguments and back after the call, while the font is passed by address and is changed in
    // place. A new drawing property has to be copied in both directions.
    cardEdit->setDrawValueHook([this](const QString& fieldName, TGridCellDrawArgs& args) {
        if (!fFmInterface || !fFmInterface->OnCardDrawValue)
            return;
        TFmCardDrawArgs a;
        a.fm = this;
        a.table = &table;
        a.cardEdit = cardEdit;
        a.fieldName = fieldName;
        a.text = args.text;
        a.color = args.background;
        a.textColor = args.textColor;
        a.font = &args.font;
        fFmInterface->OnCardDrawValue(a);
        args.text = a.text;
        args.background = a.color;
        args.textColor = a.textColor;
    });
    PageControl = new QTabWidget(Splitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setMinimumHeight(80);
    // Tabs that do not fit scroll: a card with many pages beside its
    // picture must not push its last tabs out of reach; their captions
    // stay whole.
    PageControl->setUsesScrollButtons(true);
    PageControl->setElideMode(Qt::ElideNone);
    // The pages stay hidden until addPage adds the first one. restoreTopHeight relies on this to
    // tell a card with only a header.
    PageControl->hide();
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { Guarded([&] { pageChanged(index); }); });

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto* bottom = new QHBoxLayout(pnBottom);
    bottom->addStretch(1);
    btOk = new QPushButton(Translate(QStringLiteral("OK")), pnBottom);
    btOk->setObjectName(QStringLiteral("btOk"));
    QFont bold = btOk->font();
    bold.setBold(true);
    btOk->setFont(bold);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), pnBottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btApply = new QPushButton(Translate(QStringLiteral("Применить")), pnBottom);
    btApply->setObjectName(QStringLiteral("btApply"));
    for (QPushButton* b : {btOk, btCancel, btApply})
        bottom->addWidget(b);
    layout->addWidget(pnBottom);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { okClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(btApply, &QPushButton::clicked, this, [this] { Guarded([this] { applyClick(); }); });

    table.KeyField = QStringLiteral("id");
    table.AfterInsert = [this](TDataSet&) { afterInsert(); };
    table.OnFieldChange = [this](TField& field) { fieldChanged(field); };
    // These hooks are installed before createFromRequest sets the interface, so the ones for
    // calculation and deletion test it. The hook after an insert does not, because records are
    // appended only once the card is loading.
    table.OnCalcFields = [this](TDataSet&) {
        if (fFmInterface && fFmInterface->OnCalcFields) {
            TFmTableArgs args{this, &table};
            fFmInterface->OnCalcFields(args);
        }
    };
    table.BeforeDelete = [this](TDataSet&) {
        if (fFmInterface)
            fFmInterface->doBeforeDelete(this, &table);
    };

    // One tick of ten milliseconds is enough: the delay only moves the first load out of the
    // constructor and into the event loop.
    Timer.setInterval(10);
    Timer.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, [this] { firstLoadTick(); });
}

// The hint serves as both text and tooltip, and callers that want a visible caption set the text
// again. With a null handler the action does nothing until the caller connects it.
QAction* TfmCard::makeAction(const QString& name, const QString& hint, void (TfmCard::*handler)())
{
    QAction* action = topToolBar->addAction(Translate(hint));
    action->setObjectName(name);
    action->setToolTip(Translate(hint));
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return action;
}

// Each page goes to the first kind it matches, and a page of no known kind raises. A new page kind
// has to be added here, in runSaveSettings and in framesAfterLoad, where an unknown kind is passed
// over silently.
void TfmCard::runPrepareSteps()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->prepare();
        else if (auto* detail = CardPageOf(f))
            detail->prepare();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->prepare();
        else if (auto* memo = qobject_cast<TfrMemo*>(f))
            memo->loadSettings();
        else
            throw Error(QStringLiteral("Unknown frame class (TfmCard.create)."));
    }
}

// Uses the same tests as runPrepareSteps, so what is stored here is stored by the same kinds that
// read it there.
void TfmCard::runSaveSettings()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->saveSettings();
        else if (auto* detail = CardPageOf(f))
            detail->saveSettings();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->saveSettings();
        else if (auto* memo = qobject_cast<TfrMemo*>(f))
            memo->saveSettings();
        else
            throw Error(QStringLiteral("Unknown frame class (TfmCard.FormClose)."));
    }
}

// The stored layout needs real widget sizes, so it is applied on the first show and not in the
// constructor. Later shows leave it alone, or they would undo what the user has changed since.
void TfmCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (fFmInterface && !m_layoutLoaded) {
        m_layoutLoaded = true;
        // The current layout is the starting point and the settings store is given it to change,
        // after which the result is applied as a whole.
        InspectorLayoutModel layout = cardEdit->layout();
        TFmInterface::fmManager()->settings().loadInspectorLayout(
            fFmInterface->objectName(), QString(), TSettingsStore::layoutKey(QString(), cardEdit->objectName()), &layout);
        cardEdit->applyLayout(layout);
        restoreTopHeight();
    }
    // Card pages are prepared on each show, in addition to the call from runPrepareSteps, so their
    // prepare must tolerate being called repeatedly.
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* page = qobject_cast<TfrCard*>(f))
            page->prepare();
}

void TfmCard::restoreTopHeight()
{
    // Without pages the header has the whole room.
    if (PageControl->isHidden() || pnTop->isHidden())
        return;
    // The default height is the sum of the visible rows plus 8 pixels. Three rows of 20 give 68,
    // which is used when no height was stored.
    int rows = 8;
    for (int id : cardEdit->visibleRowsInOrder())
        rows += cardEdit->rowHeight(id);
    const int stored = fFmInterface->getValue(QStringLiteral("pnTop.Height"), rows).toInt();
    // The window's layout may still be pending during the first show. Activating it gives the
    // splitter its real height before that is read.
    if (QLayout* l = layout())
        l->activate();
    // With a splitter of 505 and a handle of 5 the room is 500. A stored height of 68 gives sizes
    // 68 and 432, while a stored 400 is cut to 250, since the header gets at most half.
    const int room = Splitter->height() - Splitter->handleWidth();
    // A negative room would also make the upper bound of the clamp below smaller than the lower
    // one, which std::clamp does not allow.
    if (room <= 0)
        return;
    // The splitter keeps the pages at their minimum height whatever is asked.
    const int top = std::clamp(stored, 0, room / 2);
    Splitter->setSizes({top, room - top});
}

void TfmCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && fFmInterface) {
        fFmInterface->showHelp();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs once, from the timer. A load that fails closes the card, and the error is shown after that.
void TfmCard::firstLoadTick()
{
    Timer.stop();
    try {
        refreshCard();
        // refreshCard closes the card itself when the record no longer exists, and then no page
        // may be activated. Otherwise this call announces the starting page, because addPage adds
        // tabs with signals blocked.
        if (!m_closed)
            pageChanged(PageControl->currentIndex());
    } catch (...) {
        // The exception is held here because closing may raise one of its own, which is dropped;
        // the user is shown the reason the load failed.
        const std::exception_ptr error = std::current_exception();
        if (!fClosing) {
            // The card that could not load goes without asking anything.
            m_closed = true;
            try {
                close();
            } catch (...) {
            }
        }
        ShowException(error);
    }
}

// ---------------------------------------------------------------------------
// Loading

QString TfmCard::recordKey() const
{
    return fSelection.recordId;
}

// A key is new when it is not a number or is below one: "-1", "0" and "abc" are new, "15" is an
// existing record.
bool TfmCard::isNewKey() const
{
    bool ok = false;
    const qint64 key = fSelection.recordId.toLongLong(&ok);
    return !ok || key < 1;
}

// Null means that the question does not apply, while a schema that cannot be read may raise Error.
// The callers here catch it and go on with defaults.
TTableStructure* TfmCard::schemaTable() const
{
    if (fSelection.tableName.isEmpty())
        return nullptr;
    auto* client = dynamic_cast<TJClient*>(table.JClient.get());
    if (!client)
        return nullptr;
    return DatabaseStructureOf(*client).findTable(fSelection.tableName);
}

// Runs after the header has its final values. A memo page reads its text again here, so anything
// set on the header later would not show in it.
void TfmCard::framesAfterLoad()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->afterRefresh();
        else if (auto* detail = CardPageOf(f))
            detail->afterLoad();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->afterRefresh();
        else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            memo->loadText();
            memo->updateCaption();
        }
    }
}

// The order is fixed: pages are warned, the batch is read, buttons follow the record, a new or
// preset record is filled, and only then do the pages and the entity see the result. Auto-fill
// mode has its own path and reads no record here.
void TfmCard::refreshCard()
{
    if (fAutoInfill) {
        refreshAutoInfill();
        return;
    }
    TCardWaitCursor wait;

    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->beforeRefresh();
        else if (auto* detail = CardPageOf(f))
            detail->beforeLoad();
    }
    fFmInterface->doBeforeRefresh(this, &table);

    // One batch: the header and every page bound to a table.
    fSelection.additionalWhere.clear();
    // Previous values are not captured while the load fills the table. Capture is on again before
    // anything below edits the record, so those edits are counted from the loaded state.
    table.setPrevValueCapture(false);
    fSelection.selectFromDB(&m_rights->forLoad());
    table.setPrevValueCapture(true);

    // The flag marks that the check buttons are being set from the record and not by the user. The
    // guard clears it even when reading a field raises.
    m_syncing = true;
    {
        const auto done = qScopeGuard([this] { m_syncing = false; });
        // Any isDeleted above zero shows as checked, but isActual only when it is exactly 1. An
        // empty table, as for a new record, leaves both unchecked.
        if (TField* f = table.findField(QStringLiteral("isDeleted")))
            mnDeleteRestore->setChecked(!table.isEmpty() && f->asInteger() > 0);
        if (TField* f = table.findField(QStringLiteral("isActual")))
            mnIsActual->setChecked(!table.isEmpty() && f->asInteger() == 1);
    }

    // An existing key with no row means that the record is gone. m_closed is set before close so
    // that firstLoadTick stops as well.
    if (!isNewKey() && table.isEmpty()) {
        ShowWarning(QStringLiteral("Элемент был удалён."));
        m_closed = true;
        close();
        return;
    }

    // Later steps win over earlier ones for the same field: defaults from afterInsert, then
    // automatic values, then the values given with the request, then the copy. fValues is kept
    // here, so refreshing a card that is still new fills them into the freshly appended record
    // again.
    if (isNewKey()) {
        table.append();
        try {
            loadAutoInfill();
        } catch (const Error& e) {
            // Failing to fill in automatic values is no reason to refuse a new record, so it is
            // only reported and the card opens without them.
            ShowWarning(Translate(QStringLiteral("Ошибка автозаполнения: ")) + e.message());
        }
        applyValuePairs();
        // The flag covers both the entity's handler and the built-in copy, and the guard resets it
        // if either raises.
        duplicating = true;
        const auto done = qScopeGuard([this] { duplicating = false; });
        if (fSourceCard) {
            TFmDuplicateArgs args{this, fSourceCard.data(), false};
            if (fFmInterface->OnDuplicate)
                fFmInterface->OnDuplicate(args);
            // An entity that sets done has copied everything itself, and the general copy is then
            // left out.
            if (!args.done)
                copyFromSource();
        }
    } else if (!fValues.isEmpty()) {
        // For an existing record the values are name and value pairs for header fields only; plus
        // and minus names are not parsed here. The list is cleared afterwards so that a later
        // refresh shows the stored record instead of applying them again.
        if (!table.isEditing())
            table.edit();
        for (qsizetype i = 0; i + 1 < fValues.size(); i += 2)
            table.fieldByName(fValues[i].toString())->setValue(VariantToJValue(fValues[i + 1]));
        fValues.clear();
    }

    framesAfterLoad();
    fFmInterface->doAfterRefresh(this, &table);

    setCaptionFromRecord();
    updateRights();
    firstLoad = false;
    if (!fAutoInfill && mnAttachment->isVisible())
        m_attachments->recordChanged();
    loadPicture();
    updateActErrorPage();
}

void TfmCard::setCaptionFromRecord()
{
    // A new record has no data to put into a caption, so it gets the fixed text; an existing one
    // has its caption expanded from the table's fields.
    setWindowTitle(isNewKey() ? fFmInterface->CaptionNew : TFmInterface::expandCaption(fFmInterface->Caption, table));
    if (TFmInterface::fmManager())
        TFmInterface::fmManager()->formUpdate(this);
}

// Runs inside append, before any other value is filled in. Only null flags get a zero, so a value
// that is already there stays, and the entity's handler comes last and can change it.
void TfmCard::afterInsert()
{
    for (const char* name : {"isDeleted", "isFolder"})
        if (TField* f = table.findField(QString::fromLatin1(name)); f && f->isNull())
            f->setAsInteger(0);
    fFmInterface->doAfterInsert(this, &table);
}

// Returns null both for an index outside the list and for a page that is not a detail page, so
// callers need one test.
TCardPage* TfmCard::detailFrame(int index) const
{
    if (index < 0 || index >= int(fFrames.size()))
        return nullptr;
    return CardPageOf(fFrames[size_t(index)]);
}

// Given "docDt", "table1+item" and "table1-qty", this sets the header's date, appends a row to the
// first page with the item, and then puts the quantity into that same current row. Order therefore
// matters, and two names with a plus make two rows. A last name without a value is ignored.
void TfmCard::applyValuePairs()
{
    for (qsizetype i = 0; i + 1 < fValues.size(); i += 2) {
        const TCardValueTarget target = ParseCardValueName(fValues[i].toString());
        const TJValue value = VariantToJValue(fValues[i + 1]);
        if (target.kind == TCardValueTarget::Header) {
            // Only a record being browsed is put into edit. One that was just appended is already
            // open for writing and has to stay an insert.
            if (table.state() == TDataSetState::Browse)
                table.edit();
            table.fieldByName(target.fieldName)->setValue(value);
            continue;
        }
        // An index beyond the list and a page that has been destroyed both end up as null and
        // raise the same error.
        QWidget* frame = target.pageIndex < int(fFrames.size()) ? fFrames[size_t(target.pageIndex)].data() : nullptr;
        TCardPage* page = frame ? CardPageOf(frame) : nullptr;
        if (!frame)
            throw Error(Translate(QStringLiteral("Table ")) + QStringLiteral("table") +
                        QString::number(target.pageIndex + 1) + Translate(QStringLiteral(" not found.")));
        // The class name is cut after its namespace for the message, so "zx::TfrMemo" is shown as
        // "TfrMemo".
        if (!page)
            throw Error(Translate(QStringLiteral("Incorrect frame type (")) +
                        QString::fromLatin1(frame->metaObject()->className()).section(QStringLiteral("::"), -1) +
                        QStringLiteral(")."));
        TJTable& rows = *page->pageTable();
        // A plus appends for each value. A minus opens the current row only when it is not being
        // edited yet, so several values can go into one row.
        if (target.kind == TCardValueTarget::InsertRow)
            rows.append();
        else if (!rows.isEditing())
            rows.edit();
        rows.fieldByName(target.fieldName)->setValue(value);
    }
}

std::vector<TCardCopyRow> TfmCard::headerCopyRows() const
{
    std::vector<TCardCopyRow> rows;
    const TInspectorModel* model = cardEdit->inspectorModel();
    for (int id : model->rowsInOrder()) {
        const TInspectorModel::Row& r = model->row(id);
        TCardCopyRow row{r.fieldName, r.kind, r.isCategory, QString()};
        // Row ids of the inspector index m_headerRows. A row without an entry there keeps an empty
        // modalSD and so has no destinations to copy.
        if (size_t(id) < m_headerRows.size())
            row.modalSD = m_headerRows[size_t(id)].editor.modalSD;
        rows.push_back(row);
    }
    return rows;
}

// Fills this card from the source card's current state, including edits not saved there, as it
// reads the source's table and pages instead of the database.
void TfmCard::copyFromSource()
{
    TfmCard& source = *fSourceCard;
    // When the schema cannot be read the card counts as an ordinary one, and a document's date and
    // number are then copied like other fields.
    bool document = false;
    try {
        if (TTableStructure* t = schemaTable())
            document = t->tableType == TTableStructure::kDocumentTable;
    } catch (const Error&) {
    }
    if (!table.isEditing())
        table.edit();
    // The list is checked against this card's table only. The source may lack one of the fields,
    // and that field then keeps its value.
    for (const QString& name : CardCopyFields(headerCopyRows(), table, fSelection, true, document))
        if (TField* from = source.table.findField(name))
            table.fieldByName(name)->setValue(from->value());

    // Pages are paired by untranslated caption and not by position, because two cards may have
    // different pages. Both must also be of the same kind; a page without a partner is left as it
    // is.
    for (const QPointer<QWidget>& f : fFrames) {
        const QString caption = pageCaptionOf(f);
        QWidget* other = source.findFrameByPage(caption);
        if (!other)
            continue;
        if (auto* page = qobject_cast<TfrCard*>(f)) {
            if (auto* from = qobject_cast<TfrCard*>(other))
                page->copyFrom(*from);
        } else if (auto* detail = CardPageOf(f)) {
            TCardPage* from = CardPageOf(other);
            if (from && from->pageKind() == detail->pageKind())
                detail->copyRowsFrom(*from);
        } else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            if (auto* from = qobject_cast<TfrMemo*>(other))
                memo->copyFrom(*from);
        }
    }
}

// A hook shared by all cards, returned by reference so that it can be assigned. It is empty until
// then, and calling an empty std::function throws, so test it first.
std::function<void(TfmCard&)>& TfmCard::autoInfillLoader()
{
    static std::function<void(TfmCard&)> loader;
    return loader;
}

std::function<void(TfmCard&)>& TfmCard::autoInfillSaver()
{
    static std::function<void(TfmCard&)> saver;
    return saver;
}

// ---------------------------------------------------------------------------
// Header rows

int TfmCard::addField(const QString& fieldName, const QString& caption, const QString& kind,
                      TFmInterface* fmInterface, bool required, const QString& modalSD)
{
    // The layout and the list of row descriptions are filled together with the inspector. Code
    // below takes an inspector row id as an index into m_headerRows, so rows must not be added to
    // one without the other.
    return AddCardField(*cardEdit, m_headerLayout, m_headerRows, fieldName, caption, kind, fmInterface, required, modalSD);
}

int TfmCard::addCoverField(const TCoverColumnSpec& spec)
{
    return addField(spec.alias, spec.caption, spec.kind, spec.fmInterface, spec.required, spec.modalSD);
}

// Changes the form a row chooses from after the row was added. False means there is no such field,
// or no description for its row.
bool TfmCard::setRowChooser(const QString& fieldName, TFmInterface* fmInterface)
{
    const int row = cardEdit->inspectorModel()->findRowByFieldName(fieldName);
    if (row < 0 || size_t(row) >= m_headerRows.size())
        return false;
    m_headerRows[size_t(row)].editor.fmInterface = fmInterface;
    return true;
}

// Null covers an unknown field, a row without a chooser and a chooser that has been destroyed.
TFmInterface* TfmCard::rowChooser(const QString& fieldName) const
{
    const int row = cardEdit->inspectorModel()->findRowByFieldName(fieldName);
    if (row < 0 || size_t(row) >= m_headerRows.size())
        return nullptr;
    return qobject_cast<TFmInterface*>(m_headerRows[size_t(row)].editor.fmInterface.data());
}

void TfmCard::rowButtonClick(int row, int buttonIndex)
{
    // The typed text belongs to this one click. Clearing it on every way out keeps it from
    // becoming the search text of the next.
    const auto clear = qScopeGuard([this] { fSearchText.clear(); });
    if (row < 0 || size_t(row) >= m_headerRows.size())
        return;
    const InspectorLayoutModel::Row& r = m_headerRows[size_t(row)];
    const TInspectorModel* model = cardEdit->inspectorModel();
    // A row can be locked by itself or by the whole inspector being read-only, and either is
    // enough.
    const bool editable = !model->isRowReadOnly(row) && !model->isReadOnly();
    // Only the first button of a Modal row opens the choice dialog here. Other buttons go to the
    // entity even when the row is read-only, with the editable flag passed along so that it can
    // tell looking from changing.
    if (r.editor.kind != TEditorKind::Modal || buttonIndex != 0) {
        TButtonColumn column;
        column.editor = &r.editor;
        column.caption = r.caption;
        column.editable = editable;
        fFmInterface->columnButtonClick(column, buttonIndex, this, &table, r.fieldName, fSearchText);
        return;
    }
    if (!editable)
        return;
    auto* templ = qobject_cast<TFmInterface*>(r.editor.fmInterface.data());
    fFmInterface->showModalDialog(&table, r.fieldName, r.caption, templ, r.editor.keyField, r.editor.nameField,
                                  fSearchText, r.editor.modalSD, this);
}

// ---------------------------------------------------------------------------
// Actions and reports

void TfmCard::addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex)
{
    // The button and its divider start hidden and appear with the first action.
    mnAction->setVisible(true);
    mnActionDivider->setVisible(true);
    QAction* separator = beginGroup ? pmAction->addSeparator() : nullptr;
    QAction* action = pmAction->addAction(Translate(caption));
    // The group's line goes with its action: a card that rebuilds its
    // actions on every refresh would gather lines otherwise.
    if (separator)
        action->setProperty("zxGroupSeparator", QVariant::fromValue<QObject*>(separator));
    action->setToolTip(caption);
    // The untranslated caption identifies the action: deleteAction compares it and the entity
    // receives it on a click. The translated text would depend on the user's language.
    action->setData(caption);
    // An index outside the image list just leaves the action without an icon.
    if (imageList && imageIndex >= 0 && imageIndex < imageList->size())
        action->setIcon(imageList->at(imageIndex));
    connect(action, &QAction::triggered, this, [this, caption] {
        Guarded([&] { fFmInterface->doActionClick(this, QString(), caption); });
    });
}

void TfmCard::deleteAction(const QString& caption)
{
    // Removes the first action with this caption and stops. The merge command is kept out of the
    // search because it is a fixed part of the card and carries no caption data.
    for (QAction* a : pmAction->actions())
        if (a != mnMerge && a->data().toString() == caption) {
            if (auto* separator = qobject_cast<QAction*>(a->property("zxGroupSeparator").value<QObject*>())) {
                pmAction->removeAction(separator);
                separator->deleteLater();
            }
            pmAction->removeAction(a);
            // Deletion is deferred because this may be called from the action's own click, when
            // destroying it at once would pull it from under the running signal.
            a->deleteLater();
            return;
        }
}

void TfmCard::addPrintReport(std::shared_ptr<TReport> report)
{
    if (report)
        fPrintReports.push_back(std::move(report));
}

// ---------------------------------------------------------------------------
// Pages

QString TfmCard::pageCaptionOf(const QWidget* frame)
{
    return frame ? frame->property(kPageCaption).toString() : QString();
}

// The frame's place in fFrames must equal its tab index, since pageChanged, setFrameCaption and
// getTabSheetByPage use one as the other. Both are therefore only appended, in step. The tab
// widget owns the sheet and the sheet owns the frame.
QWidget* TfmCard::addPage(const QString& caption, QWidget* frame)
{
    Splitter->show();
    PageControl->show();
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(5, 5, 5, 5);
    // Adding a tab may make it current: the frame is listed first so that the
    // page change finds it.
    frame->setProperty(kPageCaption, caption);
    fFrames.push_back(frame);
    // The first tab added becomes current and would report a page change while the entity is still
    // building the card. That report is held back, and firstLoadTick makes it after the load.
    PageControl->blockSignals(true);
    PageControl->addTab(sheet, Translate(caption));
    PageControl->blockSignals(false);
    // The count already includes the new tab, so the first page is "frame_1".
    frame->setObjectName(QStringLiteral("frame_") + QString::number(PageControl->count()));
    frame->setParent(sheet);
    layout->addWidget(frame);
    return frame;
}

void TfmCard::bindDetailPage(TfrPage* frame, const QString& caption, TSelection* sel)
{
    frame->fmInterface = fFmInterface;
    frame->ownerForm = this;
    frame->pageCaption = caption;
    addPage(caption, frame);
    // A guarded pointer is captured so that a caption change arriving after the page is destroyed
    // does nothing. The callback is set after addPage, because setFrameCaption raises for a frame
    // that is not in the list.
    QPointer<QWidget> page(frame);
    frame->OnCaptionChange = [this, page](const QString& text) {
        if (page)
            setFrameCaption(page, text, false);
    };
    // The page's selection is tied to the header's table and key field, which makes its rows
    // details of the header record. This is why pages have to be deleted before the header's
    // table.
    frame->bindSelection(sel, table.JClient.get(), &table, fSelection.keyField);
    // The header carries what such a page holds (its handlers copy the rows
    // into a detail of their own), so a change there is a change of the card.
    frame->OnUserChange = [this] {
        // A header that is already being edited or inserted is left alone, and with no record
        // loaded there is nothing to mark as changed.
        if (table.active() && !table.isEmpty() && table.state() == TDataSetState::Browse)
            table.edit();
    };
}

TfrTable* TfmCard::addTablePage(const QString& caption, TSelection* sel)
{
    auto* frame = new TfrTable(this);
    bindDetailPage(frame, caption, sel);
    return frame;
}

TfrTreeList* TfmCard::addTreeListPage(const QString& caption, TSelection* sel, const QString& parentField)
{
    auto* frame = new TfrTreeList(this);
    // The parent field is given before the page is bound, so the tree knows its structure when its
    // data is set up.
    frame->setParentField(parentField);
    bindDetailPage(frame, caption, sel);
    return frame;
}

TfrCard* TfmCard::addCardPage(const QString& caption)
{
    auto* frame = new TfrCard(this);
    frame->fmInterface = fFmInterface;
    frame->pageCaption = caption;
    addPage(caption, frame);
    return frame;
}

TfrMemo* TfmCard::addMemoPage(const QString& caption, const QString& fieldName)
{
    auto* frame = new TfrMemo(this, fieldName);
    frame->fmInterface = fFmInterface;
    frame->pageCaption = caption;
    addPage(caption, frame);
    return frame;
}

TInternalFrame* TfmCard::addFramePage(const QString& caption, const std::function<TInternalFrame*(QWidget*)>& make)
{
    TInternalFrame* frame = make(this);
    // The factory supplied by the entity may return nothing. That is caught before the frame is
    // used and leaves no empty tab behind.
    if (!frame)
        throw Error(QStringLiteral("Unknown frame class (TfmCard.create)."));
    frame->fmInterface = fFmInterface;
    frame->card = this;
    frame->pageCaption = caption;
    addPage(caption, frame);
    return frame;
}

TCoverTarget* TfmCard::addCoverTablePage(TSelection* sel, const QString& caption)
{
    return addTablePage(caption, sel);
}

TCoverTarget* TfmCard::addCoverTreeListPage(TSelection* sel, const QString& caption, const QString& parentField)
{
    return addTreeListPage(caption, sel, parentField);
}

// Searches by the untranslated caption kept on the frame, so the result does not depend on
// language or on a tab text changed later. With repeated captions the first page wins.
QWidget* TfmCard::findFrameByPage(const QString& caption) const
{
    for (const QPointer<QWidget>& f : fFrames)
        if (f && CardSameText(pageCaptionOf(f), caption))
            return f;
    return nullptr;
}

// Considers only detail pages, since others have no table. Asking for the caption of a memo page
// therefore raises, although findFrameByPage would find that page.
TJTable* TfmCard::getTableByPage(const QString& caption) const
{
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* detail = CardPageOf(f); detail && CardSameText(detail->pageCaption, caption))
            return detail->pageTable();
    throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found (TfmCard.getTableByPage)."));
}

QWidget* TfmCard::getFrameByPage(const QString& caption) const
{
    if (QWidget* f = findFrameByPage(caption))
        return f;
    throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found (TfmCard.getFrameByPage)."));
}

// The result is valid for fFrames and for the tab widget alike, as both have the same order.
int TfmCard::getPageIndex(const QString& caption) const
{
    for (size_t i = 0; i < fFrames.size(); ++i)
        if (fFrames[i] && CardSameText(pageCaptionOf(fFrames[i]), caption))
            return int(i);
    return -1;
}

QWidget* TfmCard::getTabSheetByPage(const QString& caption) const
{
    const int index = getPageIndex(caption);
    if (index < 0)
        throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found."));
    return PageControl->widget(index);
}

void TfmCard::setFrameCaption(QWidget* frame, const QString& caption, bool highlighted)
{
    for (size_t i = 0; i < fFrames.size(); ++i)
        if (fFrames[i] == frame) {
            // Only the visible tab text changes, and it is not translated here. The caption kept
            // on the frame stays, so searches by the original caption still work.
            PageControl->setTabText(int(i), caption);
            // An invalid colour makes the tab bar return to its default text colour, which is how
            // the highlight is removed.
            PageControl->tabBar()->setTabTextColor(int(i), highlighted ? QColor(Qt::blue) : QColor());
            return;
        }
    throw Error(QStringLiteral("Frame not found (TfmCard.setFrameCaption)."));
}

void TfmCard::restoreActivePage()
{
    // The number of pages may have changed since the index was stored. With three tabs a stored 4
    // is ignored and the current page stays.
    const int stored = fFmInterface->getValue(QStringLiteral("pageControl_activePageIndex"), 0).toInt();
    if (stored >= 0 && stored < PageControl->count())
        PageControl->setCurrentIndex(stored);
    const int current = PageControl->currentIndex();
    // A stored page may be hidden for this record, so the first visible tab is taken instead. If
    // all tabs are hidden, nothing changes.
    if (current < 0 || !PageControl->isTabVisible(current))
        for (int i = 0; i < PageControl->count(); ++i)
            if (PageControl->isTabVisible(i)) {
                PageControl->setCurrentIndex(i);
                break;
            }
}

void TfmCard::pageChanged(int index)
{
    // The entity may refuse to leave a page. The first call has no page to leave and is not asked,
    // and neither is a repeat for the same index. On refusal the old tab is restored with signals
    // blocked, or this method would be entered again.
    if (m_lastPage >= 0 && m_lastPage != index && fFmInterface && !fFmInterface->doPageChanging(this, true)) {
        PageControl->blockSignals(true);
        PageControl->setCurrentIndex(m_lastPage);
        PageControl->blockSignals(false);
        return;
    }
    // The new page is remembered before anyone is told, so a handler that switches pages itself
    // starts from the right one. Without pages the index is -1: no frame is activated, but the
    // entity is still notified.
    m_lastPage = index;
    if (index >= 0 && index < int(fFrames.size()))
        if (auto* frame = qobject_cast<TInternalFrame*>(fFrames[size_t(index)]))
            frame->pageActivated();
    if (fFmInterface)
        fFmInterface->doPageChange(this);
}

} // namespace zx

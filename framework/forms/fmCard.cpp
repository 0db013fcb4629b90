#include "framework/forms/fmCard.h"

#include "framework/base/CardContext.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/dialogs/CardAttachments.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/CardAutoInfill.h"
#include "framework/forms/InternalFrame.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/forms/frTreeList.h"
#include "framework/grid/GridHelpers.h"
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
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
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

TCardPage* pageOf(QWidget* frame)
{
    return dynamic_cast<TCardPage*>(frame);
}

TJTransport*& connectionSlot()
{
    static TJTransport* connection = nullptr;
    return connection;
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The hourglass for the length of a scope.
struct TWaitCursor {
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

const QString kActErrorPage = QStringLiteral("Ошибки проведения");

// A page's frame caption, kept untranslated on the frame.
const char* const kPageCaption = "zxPageCaption";

} // namespace

// ---------------------------------------------------------------------------
// Rules without a window

TCardValueTarget ParseCardValueName(const QString& name)
{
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
    static const QStringList pages = {QStringLiteral("table1"), QStringLiteral("table2"), QStringLiteral("table3")};
    for (int i = 0; i < pages.size(); ++i)
        if (sameText(page, pages[i])) {
            target.pageIndex = i;
            return target;
        }
    throw Error(Translate(QStringLiteral("Table ")) + page + Translate(QStringLiteral(" not found.")));
}

QStringList CardCopyFields(const std::vector<TCardCopyRow>& rows, const TDataSet& target, const TSelection& sel,
                           bool header, bool documentTable)
{
    QStringList out;
    const auto add = [&](const QString& name) {
        if (name.isEmpty() || sameText(name, sel.keyField) || !target.findField(name))
            return;
        for (const QString& seen : out)
            if (sameText(seen, name))
                return;
        out << name;
    };
    const auto addPairId = [&](const QString& nameAlias) {
        if (const TModalPair* pair = sel.findModalPair(nameAlias))
            add(pair->idAlias);
    };
    for (const TCardCopyRow& row : rows) {
        const QString& f = row.fieldName;
        if (row.isCategory || f.isEmpty() || sameText(f, sel.keyField) || !target.findField(f))
            continue;
        if (row.kind == TEditorKind::Journ) {
            addPairId(f + QStringLiteral("_docNo"));
            QStringList suffixes = {QStringLiteral("_docNo"), QStringLiteral("_docId"), QStringLiteral("_docDt"),
                                    QStringLiteral("_table_id"), QStringLiteral("_table_caption")};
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
            if (field->calculated() || field->lookup())
                continue;
            if (header && documentTable && (sameText(f, QStringLiteral("docDt")) || sameText(f, QStringLiteral("docNo"))))
                continue;
            add(f);
            addPairId(f);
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

void TfmCard::setConnection(TJTransport* connection)
{
    connectionSlot() = connection;
}

TJTransport* TfmCard::connection()
{
    return connectionSlot();
}

TfmCard::TfmCard(QWidget* parent) : QWidget(parent)
{
    // 1-2: the design, the flags as declared.
    buildForm();

    // 3-8: the pending request.
    TfmManager* manager = TFmInterface::fmManager();
    fFmInterface = manager->requestedInterface();
    const TOpenRequest& request = manager->request();
    fSelection.setTable(&table);
    fSelection.recordId = request.requestKey.isEmpty() ? QStringLiteral("-1") : request.requestKey;
    table.JClient = connection();
    m_modal = request.requestModal;
    fValues = request.requestValues;
    if (request.duplicateOf) {
        auto* source = qobject_cast<TfmCard*>(request.duplicateOf.data());
        if (!source)
            throw Error(QStringLiteral("Duplicated form is not TfmCard (TfmCard.create)."));
        fSourceCard = source;
    }
    fAutoInfill = request.autoInfill;
    QWidget* autoInfillCaller = request.autoInfillCard;

    // 9
    fFmInterface->loadPosition(this, m_modal);
    m_rights = std::make_unique<TFormRights>(fFmInterface, TRightsFormKind::Card, QStringLiteral("TfmCard"),
                                             [this] { updateRights(); });

    // 10: the entity builds the rest.
    fFmInterface->doFormCreate(&fSelection, this);

    // 11
    if (cardEdit->inspectorModel()->rowTotal() == 0) {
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
        if (TTableStructure* t = schemaTable()) {
            const bool document = t->tableType == TTableStructure::kDocumentTable;
            if (document) {
                mnDuplicate->setToolTip(Translate(QStringLiteral("Скопировать документ")));
                mnRegMoving->setVisible(!t->registers.isEmpty());
                mnDocSubordination->setVisible(true);
            }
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
    Timer.start();
}

TfmCard::~TfmCard()
{
    Timer.stop();
    if (m_rights)
        m_rights->unregisterForm();
    // The pages' tables are details of the header: they go first.
    for (const QPointer<QWidget>& f : fFrames)
        delete f.data();
    fFrames.clear();
    // The inspector is a child widget and outlives the header's dataset.
    cardEdit->setDataSet(nullptr);
    fSelection.setTable(nullptr);
}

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
    mnPicture = makeAction(QStringLiteral("mnPicture"), QStringLiteral("Изображение"), nullptr);
    mnPicture->setCheckable(true);
    mnPicture->setVisible(false);
    mnAutoInfill = makeAction(QStringLiteral("mnAutoInfill"), QStringLiteral("Автозаполнение"), &TfmCard::autoInfillClick);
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
    m_attachments->BeforeMenu = [this] { cardEdit->postEditor(); };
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

    // The picture pane sits beside the header and the pages, at either edge.
    m_imageSplitter = new QSplitter(Qt::Horizontal, this);
    m_imageSplitter->setObjectName(QStringLiteral("splImage"));
    m_imageSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_imageSplitter, 1);
    Splitter = new QSplitter(Qt::Vertical, m_imageSplitter);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    m_imageSplitter->addWidget(Splitter);
    m_imageSplitter->setStretchFactor(0, 1);
    m_picturePane = new TCardPicturePane(m_imageSplitter, serviceConnection());
    m_picturePane->table = &table;
    m_imageSplitter->addWidget(m_picturePane);
    connect(m_picturePane, &TCardPicturePane::placementChanged, this, [this] { placePicturePane(); });
    // The toolbar's command and the pane's own follow each other.
    connect(mnPicture, &QAction::toggled, m_picturePane->mnPicture, &QAction::setChecked);
    connect(m_picturePane->mnPicture, &QAction::toggled, mnPicture, &QAction::setChecked);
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
    connect(cardEdit, &TInspectorView::rowButtonClicked, this, [this](int id, int button, const QString& typed) {
        Guarded([&] {
            fSearchText = typed;
            rowButtonClick(id, button);
        });
    });
    // The entity may refuse the edit of the focused row.
    cardEdit->setEditingHook(std::make_shared<const TEditingHook>([this](TEditingArgs& args) {
        if (fFmInterface)
            args.allow = fFmInterface->doTableEditing(this, &table, args.fieldName, args.allow);
    }));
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
        a.font = &args.font;
        fFmInterface->OnCardDrawValue(a);
        args.text = a.text;
        args.background = a.color;
    });
    PageControl = new QTabWidget(Splitter);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setMinimumHeight(80);
    PageControl->setUsesScrollButtons(false);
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

    Timer.setInterval(10);
    Timer.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, [this] { firstLoadTick(); });
}

QAction* TfmCard::makeAction(const QString& name, const QString& hint, void (TfmCard::*handler)())
{
    QAction* action = topToolBar->addAction(Translate(hint));
    action->setObjectName(name);
    action->setToolTip(Translate(hint));
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return action;
}

void TfmCard::runPrepareSteps()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->prepare();
        else if (auto* detail = pageOf(f))
            detail->prepare();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->prepare();
        else if (auto* memo = qobject_cast<TfrMemo*>(f))
            memo->loadSettings();
        else
            throw Error(QStringLiteral("Unknown frame class (TfmCard.create)."));
    }
}

void TfmCard::runSaveSettings()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->saveSettings();
        else if (auto* detail = pageOf(f))
            detail->saveSettings();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->saveSettings();
        else if (auto* memo = qobject_cast<TfrMemo*>(f))
            memo->saveSettings();
        else
            throw Error(QStringLiteral("Unknown frame class (TfmCard.FormClose)."));
    }
}

void TfmCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (fFmInterface && !m_layoutLoaded) {
        m_layoutLoaded = true;
        InspectorLayoutModel layout = cardEdit->layout();
        TFmInterface::fmManager()->settings().loadInspectorLayout(
            fFmInterface->objectName(), QString(), TSettingsStore::layoutKey(QString(), cardEdit->objectName()), &layout);
        cardEdit->applyLayout(layout);
        restoreTopHeight();
    }
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* page = qobject_cast<TfrCard*>(f))
            page->prepare();
}

void TfmCard::restoreTopHeight()
{
    // Without pages the header has the whole room.
    if (PageControl->isHidden() || pnTop->isHidden())
        return;
    int rows = 8;
    for (int id : cardEdit->visibleRowsInOrder())
        rows += cardEdit->rowHeight(id);
    const int stored = fFmInterface->getValue(QStringLiteral("pnTop.Height"), rows).toInt();
    if (QLayout* l = layout())
        l->activate();
    const int room = Splitter->height() - Splitter->handleWidth();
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

void TfmCard::firstLoadTick()
{
    Timer.stop();
    try {
        refreshCard();
        if (!m_closed)
            pageChanged(PageControl->currentIndex());
    } catch (...) {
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

bool TfmCard::isNewKey() const
{
    bool ok = false;
    const qint64 key = fSelection.recordId.toLongLong(&ok);
    return !ok || key < 1;
}

TTableStructure* TfmCard::schemaTable() const
{
    if (fSelection.tableName.isEmpty())
        return nullptr;
    auto* client = dynamic_cast<TJClient*>(table.JClient.get());
    if (!client)
        return nullptr;
    return DatabaseStructureOf(*client).findTable(fSelection.tableName);
}

void TfmCard::refreshCard()
{
    if (fAutoInfill) {
        refreshAutoInfill();
        return;
    }
    TWaitCursor wait;

    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->beforeRefresh();
        else if (auto* detail = pageOf(f))
            detail->beforeLoad();
    }
    fFmInterface->doBeforeRefresh(this, &table);

    // One batch: the header and every page bound to a table.
    fSelection.additionalWhere.clear();
    table.setPrevValueCapture(false);
    fSelection.selectFromDB(&m_rights->forLoad());
    table.setPrevValueCapture(true);

    m_syncing = true;
    {
        const auto done = qScopeGuard([this] { m_syncing = false; });
        if (TField* f = table.findField(QStringLiteral("isDeleted")))
            mnDeleteRestore->setChecked(!table.isEmpty() && f->asInteger() > 0);
        if (TField* f = table.findField(QStringLiteral("isActual")))
            mnIsActual->setChecked(!table.isEmpty() && f->asInteger() == 1);
    }

    if (!isNewKey() && table.isEmpty()) {
        ShowWarning(QStringLiteral("Элемент был удалён."));
        m_closed = true;
        close();
        return;
    }

    if (isNewKey()) {
        table.append();
        try {
            loadAutoInfill();
        } catch (const Error& e) {
            ShowWarning(Translate(QStringLiteral("Ошибка автозаполнения: ")) + e.message());
        }
        applyValuePairs();
        duplicating = true;
        const auto done = qScopeGuard([this] { duplicating = false; });
        if (fSourceCard) {
            TFmDuplicateArgs args{this, fSourceCard.data(), false};
            if (fFmInterface->OnDuplicate)
                fFmInterface->OnDuplicate(args);
            if (!args.done)
                copyFromSource();
        }
    } else if (!fValues.isEmpty()) {
        if (!table.isEditing())
            table.edit();
        for (qsizetype i = 0; i + 1 < fValues.size(); i += 2)
            table.fieldByName(fValues[i].toString())->setValue(VariantToJValue(fValues[i + 1]));
        fValues.clear();
    }

    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->afterRefresh();
        else if (auto* detail = pageOf(f))
            detail->afterLoad();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->afterRefresh();
        else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            memo->loadText();
            memo->updateCaption();
        }
    }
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
    setWindowTitle(isNewKey() ? fFmInterface->CaptionNew : TFmInterface::expandCaption(fFmInterface->Caption, table));
    if (TFmInterface::fmManager())
        TFmInterface::fmManager()->formUpdate(this);
}

void TfmCard::afterInsert()
{
    for (const char* name : {"isDeleted", "isFolder"})
        if (TField* f = table.findField(QString::fromLatin1(name)); f && f->isNull())
            f->setAsInteger(0);
    fFmInterface->doAfterInsert(this, &table);
}

TCardPage* TfmCard::detailFrame(int index) const
{
    if (index < 0 || index >= int(fFrames.size()))
        return nullptr;
    return pageOf(fFrames[size_t(index)]);
}

void TfmCard::applyValuePairs()
{
    for (qsizetype i = 0; i + 1 < fValues.size(); i += 2) {
        const TCardValueTarget target = ParseCardValueName(fValues[i].toString());
        const TJValue value = VariantToJValue(fValues[i + 1]);
        if (target.kind == TCardValueTarget::Header) {
            if (table.state() == TDataSetState::Browse)
                table.edit();
            table.fieldByName(target.fieldName)->setValue(value);
            continue;
        }
        QWidget* frame = target.pageIndex < int(fFrames.size()) ? fFrames[size_t(target.pageIndex)].data() : nullptr;
        TCardPage* page = frame ? pageOf(frame) : nullptr;
        if (!frame)
            throw Error(Translate(QStringLiteral("Table ")) + QStringLiteral("table") +
                        QString::number(target.pageIndex + 1) + Translate(QStringLiteral(" not found.")));
        if (!page)
            throw Error(Translate(QStringLiteral("Incorrect frame type (")) +
                        QString::fromLatin1(frame->metaObject()->className()).section(QStringLiteral("::"), -1) +
                        QStringLiteral(")."));
        TJTable& rows = *page->pageTable();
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
        if (size_t(id) < m_headerRows.size())
            row.modalSD = m_headerRows[size_t(id)].editor.modalSD;
        rows.push_back(row);
    }
    return rows;
}

void TfmCard::copyFromSource()
{
    TfmCard& source = *fSourceCard;
    bool document = false;
    try {
        if (TTableStructure* t = schemaTable())
            document = t->tableType == TTableStructure::kDocumentTable;
    } catch (const Error&) {
    }
    if (!table.isEditing())
        table.edit();
    for (const QString& name : CardCopyFields(headerCopyRows(), table, fSelection, true, document))
        if (TField* from = source.table.findField(name))
            table.fieldByName(name)->setValue(from->value());

    for (const QPointer<QWidget>& f : fFrames) {
        const QString caption = pageCaptionOf(f);
        QWidget* other = source.findFrameByPage(caption);
        if (!other)
            continue;
        if (auto* page = qobject_cast<TfrCard*>(f)) {
            if (auto* from = qobject_cast<TfrCard*>(other))
                page->copyFrom(*from);
        } else if (auto* detail = pageOf(f)) {
            TCardPage* from = pageOf(other);
            if (from && from->pageKind() == detail->pageKind())
                detail->copyRowsFrom(*from);
        } else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            if (auto* from = qobject_cast<TfrMemo*>(other))
                memo->copyFrom(*from);
        }
    }
}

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
// Field changes and the two flags

void TfmCard::fieldChanged(TField& field)
{
    if (sameText(field.fieldName(), QStringLiteral("isActual")) && !m_syncing) {
        m_syncing = true;
        const auto done = qScopeGuard([this] { m_syncing = false; });
        mnIsActual->setChecked(field.asInteger() == 1);
    }
    if (fFmInterface) {
        TWaitCursor wait;
        fFmInterface->doFieldChange(this, &table, &field);
    }
    if (m_picturePane && !m_picturePane->pictureIdField.isEmpty() &&
        (sameText(field.fieldName(), m_picturePane->pictureIdField) ||
         sameText(field.fieldName(), m_picturePane->pictureVersionField)))
        loadPicture();
    // A memo page shows what entity rules write into its field.
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* memo = qobject_cast<TfrMemo*>(f); memo && sameText(memo->fieldName(), field.fieldName()))
            memo->loadText();
}

void TfmCard::deleteRestoreClick()
{
    cardEdit->postEditor();
    if (table.state() == TDataSetState::Browse)
        table.edit();
    const bool down = mnDeleteRestore->isChecked();
    TField* mark = table.fieldByName(QStringLiteral("isDeleted"));
    // A marked record carries its own id, so a mark survives copying rows.
    if (down)
        mark->setValue(table.fieldByName(table.KeyField)->value());
    else
        mark->setAsInteger(0);
    if (down)
        if (TField* actual = table.findField(QStringLiteral("isActual")); actual && actual->asInteger() > 0) {
            actual->setAsInteger(0);
            mnIsActual->setChecked(false);
        }
}

void TfmCard::isActualClick()
{
    cardEdit->postEditor();
    TField* actual = table.findField(QStringLiteral("isActual"));
    if (!table.active() || !actual)
        return;
    const bool down = mnIsActual->isChecked();
    if ((actual->asInteger() == 1) == down)
        return;
    if (table.state() == TDataSetState::Browse)
        table.edit();
    actual->setAsInteger(down ? 1 : 0);
    if (down)
        if (TField* mark = table.findField(QStringLiteral("isDeleted")); mark && mark->asInteger() != 0) {
            mark->setAsInteger(0);
            mnDeleteRestore->setChecked(false);
        }
}

// ---------------------------------------------------------------------------
// Saving

bool TfmCard::hasChanges() const
{
    if (table.isModified() || table.isEditing())
        return true;
    for (int i = 0; i < fSelection.getDetailCount(); ++i)
        if (TJTable* t = fSelection.getDetail(i)->table(); t && (t->isModified() || t->isEditing()))
            return true;
    return false;
}

TCardApplyStep TfmCard::applyDecision()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->beforeSave();
        else if (auto* detail = pageOf(f))
            detail->beforeSave();
    }
    fFmInterface->doApply(this, &table);
    if (!hasChanges())
        return TCardApplyStep::NothingChanged;
    if (!fClosing && !isNewKey() &&
        TFmInterface::fmManager()
            ->getValue(QString(), QString(), QStringLiteral("card_editing_confirmation"), false)
            .toBool() &&
        !AskOkCancelFmt(QStringLiteral("Изменения в карточке \"%s\" будут сохранены."), {windowTitle()}))
        return TCardApplyStep::Refused;
    return TCardApplyStep::Post;
}

bool TfmCard::isPostedDocument() const
{
    try {
        TTableStructure* t = schemaTable();
        if (!t || t->tableType != TTableStructure::kDocumentTable)
            return false;
    } catch (const Error&) {
        return false;
    }
    TField* actual = table.findField(QStringLiteral("isActual"));
    return fSelection.columnExists(QStringLiteral("actError")) && actual && actual->asInteger() == 1;
}

bool TfmCard::apply(bool refresh)
{
    cardEdit->postEditor();
    if (fAutoInfill) {
        saveAutoInfill();
        return true;
    }
    switch (applyDecision()) {
    case TCardApplyStep::NothingChanged:
        return true;
    case TCardApplyStep::Refused:
        throw Abort();
    case TCardApplyStep::Post:
        break;
    }

    std::vector<std::pair<TJTable*, TBookmark>> marks;
    for (int i = 0; i < fSelection.getDetailCount(); ++i) {
        TJTable* t = fSelection.getDetail(i)->table();
        if (!t || !t->active())
            continue;
        if (t->isEditing())
            t->post();
        marks.emplace_back(t, t->getBookmark());
    }
    // A change only in the pages still posts the header, which carries them.
    if (table.state() == TDataSetState::Browse)
        table.edit();
    {
        TWaitCursor wait;
        // The server work runs in the header's before-post, so that a refusal
        // leaves the record in its edit state with every change in place.
        table.BeforePost = [this](TDataSet&) {
            fFmInterface->doBeforePost(this, &table);
            const QString key = recordKey();
            const int id = table.applyToDB(&m_rights->forPost(key));
            if (id > 0) {
                if (table.fieldByName(table.KeyField)->asInteger() != id)
                    table.fieldByName(table.KeyField)->setAsInteger(id);
                fSelection.recordId = QString::number(id);
            }
            setCaptionFromRecord();
        };
        const auto unhook = qScopeGuard([this] { table.BeforePost = nullptr; });
        table.post();
    }
    fFmInterface->doAfterPost(this, &table);
    fValues.clear();
    for (const auto& [t, bm] : marks)
        if (t->active() && t->bookmarkValid(bm))
            t->gotoBookmark(bm);
    fFmInterface->setFormKey(this, recordKey());
    // A new record is now a saved one: edit rights govern its buttons.
    updateRights();

    const bool posted = isPostedDocument();
    if (posted)
        refresh = true;
    if (refresh)
        refreshCard();
    notifyRecordChanged();
    updateActErrorPage();
    if (posted && !m_closed) {
        TField* error = table.findField(QStringLiteral("actError"));
        if (error && !error->asString().isEmpty()) {
            if (m_actErrorSheet)
                PageControl->setCurrentWidget(m_actErrorSheet);
            ShowWarning(Translate(QStringLiteral("При проведении документа возникли ошибки:")) +
                        QStringLiteral("\n\n") + error->asString());
            return false;
        }
    }
    return true;
}

void TfmCard::updateActErrorPage()
{
    const int index = getPageIndex(kActErrorPage);
    if (index < 0 || !fSelection.columnExists(QStringLiteral("actError")))
        return;
    m_actErrorSheet = PageControl->widget(index);
    TField* error = table.findField(QStringLiteral("actError"));
    PageControl->setTabVisible(index, error && table.active() && !error->asString().isEmpty());
}

void TfmCard::notifyRecordChanged()
{
    if (fSelection.tableName.isEmpty())
        return;
    TRecordChange change;
    change.tableName = fSelection.tableName;
    change.key = recordKey();
    change.cardInterfaceName = fFmInterface ? fFmInterface->objectName() : QString();
    try {
        if (TTableStructure* t = schemaTable()) {
            change.tableId = t->table_id;
            change.isDocument = t->tableType == TTableStructure::kDocumentTable;
        }
    } catch (const Error&) {
    }
    std::vector<QWidget*> forms;
    TfmManager* manager = TFmInterface::fmManager();
    for (int i = 0; i < manager->formCount(); ++i)
        forms.push_back(manager->form(i));
    NotifyRecordChanged(forms, change);
}

std::vector<TRecordChangeListener*> TfmCard::recordUpdatePages() const
{
    std::vector<TRecordChangeListener*> out;
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* detail = dynamic_cast<TfrPage*>(f.data()); detail && detail->recordUpdates())
            out.push_back(detail);
    return out;
}

// ---------------------------------------------------------------------------
// Rights

void TfmCard::updateRights()
{
    if (fAutoInfill || !m_rights)
        return;
    const bool insert = m_rights->allowed(opInsert);
    mnNewElement->setEnabled(insert);
    const bool saved = !isNewKey();
    const bool save = saved ? m_rights->allowed(opEdit) : insert;
    for (QAction* a : {mnApply})
        a->setEnabled(save);
    btOk->setEnabled(save);
    btApply->setEnabled(save);
    mnDeleteRestore->setEnabled(saved && m_rights->allowed(opEdit));
    mnDelete->setEnabled(m_rights->allowed(opDelete));
}

// ---------------------------------------------------------------------------
// Commands

void TfmCard::okClick()
{
    if (apply(false))
        close();
}

void TfmCard::applyClick()
{
    apply(true);
}

void TfmCard::refreshClick()
{
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->refreshClick();
    cardEdit->postEditor();
    if (hasChanges()) {
        const int answer = AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%s\"?"), {windowTitle()});
        if (answer == idCancel)
            return;
        if (answer == idYes)
            apply(true);
    }
    refreshCard();
}

void TfmCard::newElementClick()
{
    if (fFmInterface->doMenuInsert(this, &table))
        return;
    TFmInterface* target = fFmInterface->CardNew ? fFmInterface->CardNew.data() : fFmInterface.data();
    QVariantList values;
    TField* parentId = table.findField(QStringLiteral("parent_id"));
    TField* parent = table.findField(QStringLiteral("parent"));
    if (parentId && parent)
        values = {QStringLiteral("parent_id"), parentId->isNull() ? QVariant() : QVariant(parentId->asInteger()),
                  QStringLiteral("parent"), parent->asString()};
    target->open(values, QStringLiteral("-1"), m_modal);
}

void TfmCard::duplicateClick()
{
    if (fFmInterface->CardNew && fFmInterface->CardNew != fFmInterface)
        return;
    cardEdit->postEditor();
    if (hasChanges()) {
        if (!AskOkCancel(QStringLiteral("Перед копированием элемента изменения будут сохранены.")))
            return;
        apply(true);
    }
    fFmInterface->open({}, QStringLiteral("-1"), m_modal, this);
}

void TfmCard::deleteClick()
{
    if (fFmInterface->doMenuDelete(this, &table))
        return;
    if (!AskOkCancel(QStringLiteral("Карточка будет удалена.")))
        return;
    if (table.state() == TDataSetState::Insert) {
        table.cancel();
        table.resetChanges();
        m_closed = true;
        close();
        return;
    }
    fFmInterface->doBeforeDelete(this, &table);
    table.deleteFromDB(&m_rights->forDelete());
    table.resetChanges();
    const auto closeAnyway = qScopeGuard([this] {
        m_closed = true;
        close();
    });
    notifyRecordChanged();
}

void TfmCard::copyCardClick()
{
    cardEdit->postEditor();
    const TInspectorModel* model = cardEdit->inspectorModel();
    InspectorLayoutModel layout = cardEdit->layout();
    const std::vector<int> order = model->rowsInOrder();
    CopyInspectorToClipboard(layout, [&](int row) {
        return row < int(order.size()) ? model->displayedValue(order[size_t(row)]) : QString();
    });
}

void TfmCard::customizingClick()
{
    cardEdit->postEditor();
    cardEdit->setCustomizing(!cardEdit->isCustomizing());
}

void TfmCard::showAllColumnsClick()
{
    cardEdit->postEditor();
    cardEdit->showAllRows();
}

void TfmCard::verticalListClick()
{
    cardEdit->postEditor();
    cardEdit->setAutoBandCount(!mnVerticalList->isChecked());
}

void TfmCard::printReportClick()
{
    TfmManager* manager = TFmInterface::fmManager();
    TPrintReports::of(*manager).showPrintReports(topToolBar->widgetForAction(mnPrintReport), false,
                                             fFmInterface->objectName(), this, {}, &TfmCard::beforePrintProc);
}

void TfmCard::beforePrintProc(QWidget* fm, TReport& report, bool, bool& done)
{
    auto* card = qobject_cast<TfmCard*>(fm);
    if (!card)
        throw Error(QStringLiteral("fm is not TfmCard (beforePrintProc)."));
    card->cardEdit->postEditor();
    if (card->hasChanges()) {
        if (!AskOkCancel(QStringLiteral("Изменения будут сохранены."))) {
            done = true;
            return;
        }
        card->apply(true);
    }
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    reports.setPrintReportTable(&card->table, 1, 1);
    std::vector<TDataSet*> pages;
    for (const QPointer<QWidget>& f : card->fFrames)
        if (auto* detail = pageOf(f); detail && detail->pageKind() == TCardPageKind::Table)
            pages.push_back(detail->pageTable());
    pages.resize(std::max<size_t>(pages.size(), 3), nullptr);
    reports.setPrintReportTable1(pages[0]);
    reports.setPrintReportTable2(pages[1]);
    reports.setPrintReportTable3(pages[2]);
    if (TField* id = card->table.findField(QStringLiteral("id")))
        report.setVariable(QStringLiteral("ID"), id->asInteger());
    if (card->fFmInterface && card->fFmInterface->OnPrintReport) {
        TFmPrintReportArgs args{card, nullptr, done};
        card->fFmInterface->OnPrintReport(args);
        done = args.done;
    }
}

void TfmCard::autoInfillClick()
{
    cardEdit->postEditor();
    fFmInterface->editAutoInfill(this);
}

// ---------------------------------------------------------------------------
// Closing

bool TfmCard::closeCard()
{
    return close();
}

void TfmCard::closeEvent(QCloseEvent* event)
{
    if (m_closed && !fFmInterface) {
        event->accept();
        return;
    }
    const bool forced = m_closed;
    fClosing = true;
    if (!forced) {
        try {
            for (const QPointer<QWidget>& f : fFrames)
                if (auto* frame = qobject_cast<TInternalFrame*>(f))
                    frame->beforeClose();
            cardEdit->postEditor();
            if (hasChanges()) {
                const int answer =
                    AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%s\"?"), {windowTitle()});
                if (answer == idCancel) {
                    event->ignore();
                    return;
                }
                if (answer == idYes && !apply(false)) {
                    event->ignore();
                    return;
                }
            }
            if (fFmInterface->doFormClose(this, TCloseAction::Free) != TCloseAction::Free) {
                event->ignore();
                return;
            }
        } catch (...) {
            event->ignore();
            ShowException(std::current_exception());
            return;
        }
    }
    Guarded([this] {
        const InspectorLayoutModel layout = cardEdit->layout();
        TFmInterface::fmManager()->settings().saveInspectorLayout(
            fFmInterface->objectName(), QString(), TSettingsStore::layoutKey(QString(), cardEdit->objectName()), &layout);
        runSaveSettings();
        fFmInterface->putValue(QStringLiteral("pageControl_activePageIndex"), PageControl->currentIndex());
        if (!m_picturePane->pictureIdField.isEmpty())
            m_picturePane->saveSettings(fFmInterface);
        if (!PageControl->isHidden() && !pnTop->isHidden() && m_layoutLoaded)
            fFmInterface->putValue(QStringLiteral("pnTop.Height"), pnTop->height());
    });
    m_closed = true;
    Timer.stop();
    m_rights->unregisterForm();
    event->accept();
    TFmInterface* fi = fFmInterface;
    fFmInterface = nullptr;
    if (fi)
        fi->formClosed(this);
}

// ---------------------------------------------------------------------------
// Header rows

int TfmCard::addField(const QString& fieldName, const QString& caption, const QString& kind,
                      TFmInterface* fmInterface, bool required, const QString& modalSD)
{
    return AddCardField(*cardEdit, m_headerLayout, m_headerRows, fieldName, caption, kind, fmInterface, required, modalSD);
}

int TfmCard::addCoverField(const TCoverColumnSpec& spec)
{
    return addField(spec.alias, spec.caption, spec.kind, spec.fmInterface, spec.required, spec.modalSD);
}

void TfmCard::rowButtonClick(int row, int buttonIndex)
{
    const auto clear = qScopeGuard([this] { fSearchText.clear(); });
    if (row < 0 || size_t(row) >= m_headerRows.size())
        return;
    const InspectorLayoutModel::Row& r = m_headerRows[size_t(row)];
    const TInspectorModel* model = cardEdit->inspectorModel();
    const bool editable = !model->isRowReadOnly(row) && !model->isReadOnly();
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
    mnAction->setVisible(true);
    mnActionDivider->setVisible(true);
    if (beginGroup)
        pmAction->addSeparator();
    QAction* action = pmAction->addAction(Translate(caption));
    action->setToolTip(caption);
    action->setData(caption);
    if (imageList && imageIndex >= 0 && imageIndex < imageList->size())
        action->setIcon(imageList->at(imageIndex));
    connect(action, &QAction::triggered, this, [this, caption] {
        Guarded([&] { fFmInterface->doActionClick(this, QString(), caption); });
    });
}

void TfmCard::deleteAction(const QString& caption)
{
    for (QAction* a : pmAction->actions())
        if (a != mnMerge && a->data().toString() == caption) {
            pmAction->removeAction(a);
            a->deleteLater();
            return;
        }
}

void TfmCard::addPrintReport(const QString& report)
{
    fPrintReports << report;
}

// ---------------------------------------------------------------------------
// Pages

QString TfmCard::pageCaptionOf(const QWidget* frame)
{
    return frame ? frame->property(kPageCaption).toString() : QString();
}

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
    PageControl->blockSignals(true);
    PageControl->addTab(sheet, Translate(caption));
    PageControl->blockSignals(false);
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
    QPointer<QWidget> page(frame);
    frame->OnCaptionChange = [this, page](const QString& text) {
        if (page)
            setFrameCaption(page, text, false);
    };
    frame->bindSelection(sel, table.JClient.get(), &table, fSelection.keyField);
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

QWidget* TfmCard::findFrameByPage(const QString& caption) const
{
    for (const QPointer<QWidget>& f : fFrames)
        if (f && sameText(pageCaptionOf(f), caption))
            return f;
    return nullptr;
}

TJTable* TfmCard::getTableByPage(const QString& caption) const
{
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* detail = pageOf(f); detail && sameText(detail->pageCaption, caption))
            return detail->pageTable();
    throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found (TfmCard.getTableByPage)."));
}

QWidget* TfmCard::getFrameByPage(const QString& caption) const
{
    if (QWidget* f = findFrameByPage(caption))
        return f;
    throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found (TfmCard.getFrameByPage)."));
}

int TfmCard::getPageIndex(const QString& caption) const
{
    for (size_t i = 0; i < fFrames.size(); ++i)
        if (fFrames[i] && sameText(pageCaptionOf(fFrames[i]), caption))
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
            PageControl->setTabText(int(i), caption);
            PageControl->tabBar()->setTabTextColor(int(i), highlighted ? QColor(Qt::blue) : QColor());
            return;
        }
    throw Error(QStringLiteral("Frame not found (TfmCard.setFrameCaption)."));
}

void TfmCard::restoreActivePage()
{
    const int stored = fFmInterface->getValue(QStringLiteral("pageControl_activePageIndex"), 0).toInt();
    if (stored >= 0 && stored < PageControl->count())
        PageControl->setCurrentIndex(stored);
    const int current = PageControl->currentIndex();
    if (current < 0 || !PageControl->isTabVisible(current))
        for (int i = 0; i < PageControl->count(); ++i)
            if (PageControl->isTabVisible(i)) {
                PageControl->setCurrentIndex(i);
                break;
            }
}

void TfmCard::pageChanged(int index)
{
    if (m_lastPage >= 0 && m_lastPage != index && fFmInterface && !fFmInterface->doPageChanging(this, true)) {
        PageControl->blockSignals(true);
        PageControl->setCurrentIndex(m_lastPage);
        PageControl->blockSignals(false);
        return;
    }
    m_lastPage = index;
    if (index >= 0 && index < int(fFrames.size()))
        if (auto* frame = qobject_cast<TInternalFrame*>(fFrames[size_t(index)]))
            frame->pageActivated();
    if (fFmInterface)
        fFmInterface->doPageChange(this);
}

// ---------------------------------------------------------------------------
// Templates of new records

QDomElement TfmCard::autoInfillElement() const
{
    // An autoinfill card works over the template's own interface.
    const QString name = fAutoInfill ? fFmInterface->objectName() : AutoInfillInterfaceName(fFmInterface->objectName());
    return TFmInterface::fmManager()->settings().getSettingsElement(name, QString(), QStringLiteral("autoInfill"));
}

bool TfmCard::isEditableField(const QString& fieldName) const
{
    const auto edits = [&](const TInspectorView* view) {
        const TInspectorModel* model = view->inspectorModel();
        for (int id = 0; id < model->rowTotal(); ++id) {
            const TInspectorModel::Row& r = model->row(id);
            if (!r.isCategory && sameText(r.fieldName, fieldName) && !model->isRowReadOnly(id))
                return true;
        }
        return false;
    };
    if (edits(cardEdit))
        return true;
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* page = qobject_cast<TfrCard*>(f); page && edits(page->cardEdit))
            return true;
        if (auto* memo = qobject_cast<TfrMemo*>(f);
            memo && sameText(memo->fieldName(), fieldName) && !memo->memo->isReadOnly())
            return true;
    }
    return false;
}

QStringList TfmCard::autoInfillPageColumns(TCardPage& page) const
{
    // Without a table frame of its own the page keeps every column it posts
    // but its key and its link to the header; a lookup goes by its name.
    QStringList out;
    const TSelection* sel = page.pageSelection();
    if (!sel)
        return out;
    QStringList ids;
    for (const TModalPair& pair : sel->modalPairs())
        ids << pair.idAlias;
    for (int i = 0; i < sel->getColumnCount(); ++i) {
        const TSelectionColumn* c = sel->getColumn(i);
        const QString& name = c->alias;
        const bool named = sel->findModalPair(name) != nullptr;
        if ((c->postedField.isEmpty() && !named) || sameText(name, sel->keyField) ||
            sameText(name, QStringLiteral("id")) || sameText(name, sel->linkField) ||
            ids.contains(name, Qt::CaseInsensitive))
            continue;
        if (const TField* f = page.pageTable()->findField(name); f && f->readOnly())
            continue;
        out << name;
    }
    return out;
}

void TfmCard::loadAutoInfill()
{
    if (autoInfillLoader()) {
        autoInfillLoader()(*this);
        return;
    }
    const QDomElement root = autoInfillElement();
    TJClient* client = serviceConnection();
    const QDomElement header = root.firstChildElement(QStringLiteral("header"));
    const auto child = [](const QDomElement& parent, const QString& name) {
        for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (sameText(e.tagName(), name))
                return e.text();
        return QString();
    };
    if (!header.isNull()) {
        if (table.state() == TDataSetState::Browse)
            table.edit();
        for (int i = 0; i < table.fieldCount(); ++i) {
            TField* field = table.field(i);
            const QString name = field->fieldName();
            if (!isEditableField(name))
                continue;
            const TModalPair* pair = fSelection.findModalPair(name);
            const QString idName = pair ? pair->idAlias : QString();
            const QString stored = child(header, idName.isEmpty() ? name : idName);
            if (stored.isEmpty())
                continue;
            if (idName.isEmpty()) {
                SetAutoInfillValue(*field, stored, !fAutoInfill && sameText(name, QStringLiteral("docDt")));
                continue;
            }
            // The name is read again: the stored id may since have been renamed.
            const QString expression = fSelection.getColumnExpression(name);
            const qsizetype dot = expression.indexOf(QLatin1Char('.'));
            const TLeftJoin* join = dot > 0 ? fSelection.findLeftJoin(expression.left(dot).trimmed()) : nullptr;
            if (!join || !client)
                throw Error(QStringLiteral("Lookup of field \"") + name + QStringLiteral("\" cannot be read."));
            TJValue shown;
            TField* idField = table.findField(idName);
            if (ReadAutoInfillLookup(*client, expression.mid(dot + 1).trimmed(), join->table, join->keyField, stored,
                                     shown)) {
                field->setValue(shown);
                if (idField)
                    SetAutoInfillValue(*idField, stored);
            } else {
                field->clear();
                if (idField)
                    idField->clear();
            }
        }
    }
    for (const QPointer<QWidget>& f : fFrames) {
        TCardPage* page = pageOf(f);
        if (!page)
            continue;
        for (QDomElement e = root.firstChildElement(QStringLiteral("table")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("table"))) {
            if (!sameText(e.attribute(QStringLiteral("frame_caption")), page->pageCaption))
                continue;
            if (page->hasTemplateRows())
                page->loadTemplateRows(e);
            else if (page->pageTable()->active())
                LoadAutoInfillRows(*page->pageTable(), page->pageSelection(), autoInfillPageColumns(*page), e, client);
            break;
        }
    }
}

void TfmCard::saveAutoInfill()
{
    if (autoInfillSaver()) {
        autoInfillSaver()(*this);
        return;
    }
    cardEdit->postEditor();
    QDomElement root = autoInfillElement();
    while (!root.firstChild().isNull())
        root.removeChild(root.firstChild());
    while (root.attributes().count() > 0)
        root.removeAttribute(root.attributes().item(0).nodeName());
    QDomDocument doc = root.ownerDocument();
    QDomElement header = doc.createElement(QStringLiteral("header"));
    root.appendChild(header);
    for (int i = 0; i < table.fieldCount(); ++i) {
        const QString fieldName = table.field(i)->fieldName();
        if (!isEditableField(fieldName))
            continue;
        const QString name = AutoInfillStoredName(&fSelection, fieldName);
        const TField* f = table.findField(name);
        const QString text = f && table.active() && !table.isEmpty() ? AutoInfillValueText(*f) : QString();
        if (text.isEmpty())
            continue;
        QDomElement e = doc.createElement(name);
        e.appendChild(doc.createTextNode(text));
        header.appendChild(e);
    }
    for (size_t i = 0; i < fFrames.size(); ++i) {
        TCardPage* page = pageOf(fFrames[i]);
        if (!page || !PageControl->isTabVisible(int(i)))
            continue;
        QDomElement e = doc.createElement(QStringLiteral("table"));
        e.setAttribute(QStringLiteral("frame_caption"), page->pageCaption);
        root.appendChild(e);
        if (page->hasTemplateRows())
            page->saveTemplateRows(e);
        else
            SaveAutoInfillRows(*page->pageTable(), page->pageSelection(), autoInfillPageColumns(*page), e);
    }
    // Only locally: a template never reaches the server.
    if (table.isEditing())
        table.post();
    table.resetChanges();
    for (int i = 0; i < fSelection.getDetailCount(); ++i)
        if (TJTable* t = fSelection.getDetail(i)->table())
            t->resetChanges();
}

void TfmCard::refreshAutoInfill()
{
    TWaitCursor wait;
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->beforeRefresh();
        else if (auto* detail = pageOf(f))
            detail->beforeLoad();
    }
    fFmInterface->doBeforeRefresh(this, &table);
    fSelection.recordId = QStringLiteral("-1");
    fSelection.additionalWhere.clear();
    fSelection.selectFromDB(nullptr);
    table.append();
    try {
        loadAutoInfill();
    } catch (const Error& e) {
        ShowWarning(Translate(QStringLiteral("Ошибка автозаполнения: ")) + e.message());
    }
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->afterRefresh();
        else if (auto* detail = pageOf(f))
            detail->afterLoad();
        else if (auto* page = qobject_cast<TfrCard*>(f))
            page->afterRefresh();
        else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            memo->loadText();
            memo->updateCaption();
        }
    }
    fFmInterface->doAfterRefresh(this, &table);
    if (table.isEditing())
        table.post();
    table.resetChanges();
    for (int i = 0; i < fSelection.getDetailCount(); ++i)
        if (TJTable* t = fSelection.getDetail(i)->table()) {
            if (t->isEditing())
                t->post();
            t->resetChanges();
        }
    firstLoad = false;
}

void TfmCard::prepareAutoInfill()
{
    for (int i = 0; i < fSelection.getColumnCount(); ++i)
        fSelection.getColumn(i)->defaultValue.clear();
    HideReadOnlyRows(*cardEdit);
    for (int i = int(fFrames.size()) - 1; i >= 0; --i) {
        QWidget* f = fFrames[size_t(i)];
        bool keep = false;
        if (auto* page = qobject_cast<TfrCard*>(f)) {
            HideReadOnlyRows(*page->cardEdit);
            keep = !page->cardEdit->visibleRowsInOrder().empty();
        } else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            keep = !memo->memo->isReadOnly();
        } else if (auto* detail = dynamic_cast<TfrPage*>(f)) {
            // A template holds rows a new record starts with: a page that
            // takes no new rows, or shows no column to fill, has no place in it.
            keep = detail->pageKind() == TCardPageKind::Table && detail->canInsert;
            if (keep) {
                const QStringList editable = autoInfillPageColumns(*detail);
                HideReadOnlyColumns(detail->layout(), [&](const GridLayoutModel::Column& c) {
                    return !editable.contains(c.fieldName, Qt::CaseInsensitive);
                });
                keep = !editable.isEmpty();
            }
        }
        PageControl->setTabVisible(i, keep);
    }
    bool anyTab = false;
    for (int i = 0; i < PageControl->count(); ++i)
        anyTab = anyTab || PageControl->isTabVisible(i);
    if (!anyTab)
        PageControl->hide();
}

// ---------------------------------------------------------------------------
// Services around the record

TJClient* TfmCard::serviceConnection() const
{
    if (auto* client = dynamic_cast<TJClient*>(connection()))
        return client;
    return TCardContext::connection();
}

void TfmCard::bindServices()
{
    int tableId = 0;
    try {
        if (TTableStructure* t = schemaTable())
            tableId = t->table_id;
    } catch (const Error&) {
    }
    const auto recordId = [this]() -> qint64 {
        if (!table.active() || table.isEmpty())
            return 0;
        const TField* id = table.findField(QStringLiteral("id"));
        return id && !id->isNull() ? id->asLargeInt() : 0;
    };
    // A posting error leaves a saved record: the caller goes on by its id.
    const auto save = [this] { apply(true); };

    m_attachments->TableId = tableId;
    m_attachments->RecordId = recordId;
    m_attachments->AttachmentCount = [this] {
        const TField* f = table.active() && !table.isEmpty() ? table.findField(QStringLiteral("attachment_count"))
                                                             : nullptr;
        return f ? f->asInteger() : 0;
    };
    m_attachments->SaveRecord = save;

    m_links.card = this;
    m_links.fi = fFmInterface;
    m_links.connection = serviceConnection();
    m_links.table = &table;
    m_links.tableId = tableId;
    m_links.updateTable = fSelection.tableName;
    m_links.modal = m_modal;
    m_links.SaveRecord = save;
    m_links.HasChanges = [this] {
        cardEdit->postEditor();
        return hasChanges();
    };
    for (int id : cardEdit->inspectorModel()->rowsInOrder()) {
        const TInspectorModel::Row& r = cardEdit->inspectorModel()->row(id);
        if (!r.isCategory && !r.fieldName.isEmpty()) {
            m_links.firstRowField = r.fieldName;
            break;
        }
    }
    TCardLinks::bindAction(mnHistory, QString::fromLatin1(TCardLinks::kHistory));
    TCardLinks::bindAction(mnRegMoving, QString::fromLatin1(TCardLinks::kRegMoving));
    TCardLinks::bindAction(mnDocSubordination, QString::fromLatin1(TCardLinks::kDocSubordination));
}

void TfmCard::attachmentClick()
{
    cardEdit->postEditor();
    m_attachments->buildMenu();
    QToolButton* button = m_attachments->button();
    m_attachments->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfmCard::historyClick()
{
    cardEdit->postEditor();
    m_links.openHistory();
}

void TfmCard::regMovingClick()
{
    cardEdit->postEditor();
    m_links.openRegMoving();
}

void TfmCard::docSubordinationClick()
{
    cardEdit->postEditor();
    m_links.openDocSubordination();
}

void TfmCard::mergeClick()
{
    cardEdit->postEditor();
    m_links.startMerge();
}

void TfmCard::setPictureFields(const QString& idField, const QString& versionField, const QString& nameField,
                               TFmInterface* fmInterface, bool readOnly)
{
    m_picturePane->pictureIdField = idField;
    m_picturePane->pictureVersionField = versionField;
    m_picturePane->pictureNameField = nameField;
    m_picturePane->pictureFmInterface = fmInterface;
    m_picturePane->pictureReadOnly = readOnly;
    m_picturePane->updateMenu();
    mnPicture->setVisible(!idField.isEmpty());
    if (!idField.isEmpty())
        m_picturePane->loadSettings(fFmInterface);
}

void TfmCard::loadPicture()
{
    if (m_picturePane && !m_picturePane->pictureIdField.isEmpty())
        m_picturePane->loadPicture();
}

void TfmCard::placePicturePane()
{
    const int at = m_imageSplitter->indexOf(m_picturePane);
    const int wanted = m_picturePane->leftAligned() ? 0 : 1;
    if (at != wanted) {
        const int paneWidth = m_picturePane->width();
        m_imageSplitter->insertWidget(wanted, m_picturePane);
        QList<int> sizes = m_imageSplitter->sizes();
        const int total = std::max(sizes[0] + sizes[1], paneWidth + 100);
        sizes[wanted] = paneWidth;
        sizes[1 - wanted] = total - paneWidth;
        m_imageSplitter->setSizes(sizes);
    }
    m_picturePane->setVisible(m_picturePane->mnPicture->isChecked());
    if (m_picturePane->isVisible())
        loadPicture();
}

TDataSet* TfmCard::findTable(const QString& name)
{
    if (sameText(name, QStringLiteral("table")))
        return &table;
    try {
        const TCardValueTarget t = ParseCardValueName(name + QStringLiteral("+x"));
        if (TCardPage* page = detailFrame(t.pageIndex))
            return page->pageTable();
    } catch (const Error&) {
    }
    return nullptr;
}

} // namespace zx

#include "stock/registers/fmRegMoving.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCardHelpers.h"
#include "framework/forms/frTable.h"
#include "stock/registers/RegMovingColumns.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

const QString kActivePage = QStringLiteral("pageControl_activePageIndex");
// A register of a large document may take long to read.
constexpr int kRegisterTimeout = 300;

} // namespace

void TfmRegMoving::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmRegMoving; });
}

TfmRegMoving::TfmRegMoving(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmRegMoving"));
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager->requestedInterface();
    if (!m_fi)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    m_key = manager->request().requestKey;
    m_modal = manager->request().requestModal;
    const qsizetype dash = m_key.indexOf(QLatin1Char('-'));
    bool tableOk = false;
    bool docOk = false;
    m_tableId = m_key.left(dash).toInt(&tableOk);
    m_docId = m_key.mid(dash + 1).toLongLong(&docOk);
    if (dash < 0 || !tableOk || !docOk)
        throw Error(QStringLiteral("Incorrect document key \"%1\" (TfmRegMoving.create).").arg(m_key));
    m_client = &TCardContext::requireConnection();
    setWindowTitle(m_fi->Caption);

    toolBar = new QToolBar(this);
    mnRefresh = toolBar->addAction(QStringLiteral("Обновить"));
    mnRefresh->setObjectName(QStringLiteral("mnRefresh"));
    mnRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    mnRefresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(5, 5, 5, 0);
    auto* label = new QLabel(QStringLiteral("Документ:"), header);
    edDocument = new QLineEdit(header);
    edDocument->setObjectName(QStringLiteral("edDocument"));
    edDocument->setReadOnly(true);
    btDocument = new QToolButton(header);
    btDocument->setObjectName(QStringLiteral("btDocument"));
    btDocument->setText(QStringLiteral("..."));
    headerLayout->addWidget(label);
    headerLayout->addWidget(edDocument, 1);
    headerLayout->addWidget(btDocument);

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(header);
    layout->addWidget(pageControl, 1);
    resize(900, 500);

    // The header: the journal row of the document.
    TDatabaseStructure& schema = DatabaseStructureOf(*m_client);
    sel.setSchema(&schema);
    sel.tableName = QStringLiteral("tbDocJourn");
    sel.from = QStringLiteral("tbDocJourn Main");
    sel.recordId = m_key;
    sel.timeout = kRegisterTimeout;
    sel.addCol(QStringLiteral("Main.id"));
    sel.AddLJColumn(QStringLiteral("Main.table_id tbTable id caption"), QStringLiteral("tableCaption"));
    sel.addCol(QStringLiteral("Main.sys_furl"));
    sel.addCol(QStringLiteral("Main.docNo"));
    sel.addCol(QStringLiteral("Main.docDt"));
    table.JClient = m_client;
    table.setTrackChanges(false);
    sel.setTable(&table);

    for (const QString& reg : schema.getTableById(m_tableId)->registers)
        addRegisterPage(reg);

    const int stored = m_fi->getValue(kActivePage, 0).toInt();
    if (stored >= 0 && stored < pageControl->count())
        pageControl->setCurrentIndex(stored);
    if (pageControl->count() > 0 && !pageControl->isTabVisible(pageControl->currentIndex()))
        for (int i = 0; i < pageControl->count(); ++i)
            if (pageControl->isTabVisible(i)) {
                pageControl->setCurrentIndex(i);
                break;
            }

    for (TfrTable* frame : m_frames)
        frame->prepare();

    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { refresh(); }); });
    connect(btDocument, &QToolButton::clicked, this, [this] { Guarded([this] { openHeaderDocument(); }); });
    connect(pageControl, &QTabWidget::currentChanged, this, [this] {
        Guarded([this] {
            if (m_fi)
                m_fi->doPageChange(this);
        });
    });

    m_fi->loadPosition(this, m_modal);
    TranslateComponent(this);
    m_rights = std::make_unique<TFormRights>(m_fi, TRightsFormKind::Workspace, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_rights->registerForm();
    QTimer::singleShot(10, this, [this] { firstLoad(); });
}

TfmRegMoving::~TfmRegMoving()
{
    if (m_rights)
        m_rights->unregisterForm();
    // The frames' grids watch their tables, which they own; the tab widget
    // goes first so that nothing is drawn from a half-gone frame.
    delete pageControl;
    pageControl = nullptr;
    m_frames.clear();
}

void TfmRegMoving::addRegisterPage(const QString& regName)
{
    TDatabaseStructure& schema = DatabaseStructureOf(*m_client);
    const TTableStructure* reg = schema.getTable(regName);
    const QString caption = reg->getCaption();

    auto pageSel = std::make_unique<TSelection>();
    TSelection& s = *pageSel;
    s.setSchema(&schema);
    s.tableName = reg->name;
    s.from = reg->name + QStringLiteral(" Main");
    s.where = QStringLiteral("Main.table_id = ") + QString::number(m_tableId) + QStringLiteral(" and Main.docID = ")
        + QString::number(m_docId);
    s.orderBy = QStringLiteral("Main.id");
    s.timeout = kRegisterTimeout;
    s.addCol(QStringLiteral("Main.id"));

    auto* frame = new TfrTable(this);
    frame->setObjectName(QStringLiteral("frame_") + reg->name);
    frame->fmInterface = m_fi;
    frame->ownerForm = this;
    frame->pageCaption = caption;
    frame->schema = &schema;
    frame->canInsert = frame->canCopyRec = frame->canEdit = frame->canDelete = false;
    frame->canDeleteMark = false;
    frame->canInsertFolder = false;
    frame->canMoveToFolder = false;
    frame->canPasteTable = false;
    frame->setGridEditing(false);
    frame->bindSelection(&s, m_client);
    frame->table.setTrackChanges(false);

    const QString registerBand = Translate(QStringLiteral("Регистр"));
    for (const TRegMovingColumn& c : RegMovingColumns(*reg, schema)) {
        const QString source = QStringLiteral("Main.") + c.field;
        switch (c.kind) {
        case TRegMovingColumn::Kind::Plain: {
            const TSelectionColumn* column = s.addCol(source);
            frame->addColumn(column->alias, c.caption + QStringLiteral(" | ") + registerBand, QString(), 0,
                             QStringLiteral("###,###,##0.##"));
            frame->setColumnReadOnly(column->alias);
            break;
        }
        case TRegMovingColumn::Kind::Journ:
            s.addDocJournColumns(source, QString(), c.prefix, QString());
            frame->addColumn(c.prefix, QStringLiteral("Документ | ") + c.caption, QStringLiteral("Journ"));
            frame->setColumnReadOnly(c.prefix);
            break;
        case TRegMovingColumn::Kind::Document:
            s.AddModalColumn(source + QLatin1Char(' ') + c.refTable + QStringLiteral(" id docNo"),
                             c.prefix + QStringLiteral("_no"));
            s.AddLJColumn(source + QLatin1Char(' ') + c.refTable + QStringLiteral(" id docDt"),
                          c.prefix + QStringLiteral("_dt"));
            frame->addColumn(c.prefix + QStringLiteral("_no"), QStringLiteral("№ | ") + c.caption,
                             QStringLiteral("Modal"));
            frame->addColumn(c.prefix + QStringLiteral("_dt"), QStringLiteral("Дата | ") + c.caption);
            frame->setColumnReadOnly(c.prefix + QStringLiteral("_no"));
            frame->setColumnReadOnly(c.prefix + QStringLiteral("_dt"));
            break;
        case TRegMovingColumn::Kind::Lookup: {
            const TModalPair pair = s.AddModalColumn(
                source + QLatin1Char(' ') + c.refTable + QStringLiteral(" id name"), c.prefix);
            frame->addColumn(pair.nameAlias, c.nameCaption + QStringLiteral(" | ") + c.caption,
                             QStringLiteral("Modal"), 0, QString(),
                             TfmManager::findFmInterface(QStringLiteral("fi") + c.refTable.mid(2)));
            frame->setColumnReadOnly(pair.nameAlias);
            break;
        }
        }
    }
    if (reg->findField(QStringLiteral("posting_docJourn_id")) && reg->findField(QStringLiteral("nomenclature_id")))
        frame->addAction(QString::fromUtf8(kHistoryAction), false, nullptr, -1);

    auto* page = new QWidget(pageControl);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(5, 5, 5, 5);
    pageLayout->addWidget(frame);
    pageControl->addTab(page, Translate(caption));
    m_frames.push_back(frame);
    m_pageSelections.push_back(std::move(pageSel));
}

void TfmRegMoving::firstLoad()
{
    // A document whose movements cannot be shown is not left open empty.
    if (!Guarded([this] { refresh(); }))
        close();
}

void TfmRegMoving::refresh()
{
    TCardWaitCursor busy;
    m_loaded = false;
    for (TfrTable* frame : m_frames)
        frame->beforeLoad();
    // The header and every register in one round trip.
    std::vector<TQueryDataset*> datasets;
    PrepareSelectionTable(sel.prepareStatement(), table);
    datasets.push_back(&table);
    for (TfrTable* frame : m_frames) {
        PrepareSelectionTable(frame->pageSelection()->prepareStatement(), frame->table);
        datasets.push_back(&frame->table);
    }
    TSystemRequests(*m_client).selectTables(datasets, kRegisterTimeout);

    edDocument->setText(documentText());
    if (!table.isEmpty() && table.fieldByName(QStringLiteral("sys_furl"))->asInteger() == 2)
        RaiseError(QStringLiteral("Данный документ был свёрнут. Движения по регистрам учтены в соответствующем "
                                  "документе свёртки базы данных."));
    for (size_t i = 0; i < m_frames.size(); ++i) {
        m_frames[i]->afterLoad();
        m_frames[i]->table.first();
    }
    m_loaded = true;
    for (int i = 0; i < pageControl->count(); ++i)
        pageControl->setTabText(i, tabCaption(i));
}

QString TfmRegMoving::tabCaption(int page) const
{
    if (page < 0 || page >= int(m_frames.size()))
        return QString();
    TfrTable* frame = m_frames[size_t(page)];
    const QString caption = Translate(frame->pageCaption);
    const int rows = frame->table.active() ? frame->table.recordCount() : 0;
    if (!m_loaded || rows == 0)
        return caption;
    return caption + TranslateFmt(QStringLiteral(" (% зап.)"), {rows});
}

QString TfmRegMoving::documentText() const
{
    if (!table.active() || table.isEmpty())
        return QString();
    return TranslateFmt(QStringLiteral("% №% от %"),
                        {table.fieldByName(QStringLiteral("tableCaption"))->asString(),
                         table.fieldByName(QStringLiteral("docNo"))->asString(),
                         DateTimeText(table.fieldByName(QStringLiteral("docDt"))->asDateTime())});
}

void TfmRegMoving::openHeaderDocument()
{
    if (OpenDocument) {
        OpenDocument(m_tableId, m_docId, m_modal);
        return;
    }
    TFmInterface::fmManager()->openDocumentById(m_tableId, int(m_docId), m_modal);
}

TJTable* TfmRegMoving::getTableByPage(const QString& caption) const
{
    for (TfrTable* frame : m_frames)
        if (frame->pageCaption.compare(caption, Qt::CaseInsensitive) == 0)
            return &frame->table;
    throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found (TfmRegMoving.getTableByPage)."));
}

TfrTable* TfmRegMoving::getFrameByPage(const QString& caption) const
{
    for (TfrTable* frame : m_frames)
        if (frame->pageCaption.compare(caption, Qt::CaseInsensitive) == 0)
            return frame;
    throw Error(QStringLiteral("Page \"") + caption + QStringLiteral("\" not found (TfmRegMoving.getFrameByPage)."));
}

void TfmRegMoving::storeSettings()
{
    for (TfrTable* frame : m_frames)
        frame->saveSettings();
    if (m_fi)
        m_fi->putValue(kActivePage, pageControl->currentIndex());
}

void TfmRegMoving::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_modal) {
        close();
        return;
    }
    TInternalForm::keyPressEvent(event);
}

void TfmRegMoving::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    const TCloseAction action = m_fi ? m_fi->doFormClose(this, TCloseAction::Free) : TCloseAction::Free;
    if (action == TCloseAction::None) {
        event->ignore();
        return;
    }
    Guarded([this] { storeSettings(); });
    if (action == TCloseAction::Free) {
        m_closed = true;
        if (m_fi)
            m_fi->formClosed(this);
        if (m_rights)
            m_rights->unregisterForm();
        // A modal showing owns the form; an enveloped one is freed here.
        if (!m_modal)
            deleteLater();
    }
    event->accept();
}

} // namespace zx

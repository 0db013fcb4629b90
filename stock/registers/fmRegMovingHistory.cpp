#include "stock/registers/fmRegMovingHistory.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCardHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

constexpr int kHistoryTimeout = 300;
constexpr int kQuantityRole = Qt::UserRole;

QString quantityText(TRegQuantity quantity)
{
    return FormatFloat(QStringLiteral("###,###,##0.######"), RegQuantityValue(quantity));
}

// A line edit with a label and, when asked, a button beside it.
QLineEdit* addEdit(QFormLayout* form, QWidget* owner, const QString& label, const QString& name,
                   QToolButton** button)
{
    auto* row = new QWidget(owner);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    rowLayout->addWidget(edit, 1);
    if (button) {
        *button = new QToolButton(row);
        (*button)->setObjectName(QStringLiteral("bt") + name.mid(2));
        (*button)->setText(QStringLiteral("..."));
        rowLayout->addWidget(*button);
    }
    form->addRow(new QLabel(label, owner), row);
    return edit;
}

} // namespace

void TfmRegMovingHistory::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmRegMovingHistory; });
}

const QStringList& TfmRegMovingHistory::paramNames()
{
    static const QStringList names = {QStringLiteral("parentFmInterface"), QStringLiteral("source_regTableName"),
                                      QStringLiteral("posting_docJourn_id"), QStringLiteral("source_doc_id"),
                                      QStringLiteral("source_reg_id"),       QStringLiteral("edGoods.Text"),
                                      QStringLiteral("source_action_out"),   QStringLiteral("edDocument.Text"),
                                      QStringLiteral("edRegister.Text"),     QStringLiteral("edDescr.Text")};
    return names;
}

TfmRegMovingHistory::TfmRegMovingHistory(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmRegMovingHistory"));
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager->requestedInterface();
    if (!m_fi)
        throw Error(QStringLiteral("Unknown TfmInterface."));
    m_modal = manager->request().requestModal;
    m_values = manager->request().requestValues;
    if (m_values.size() < 2 * paramNames().size())
        throw Error(QStringLiteral("Number of params is incorrect (TfmRegMovingHistory.FormCreate)."));
    for (int i = 0; i < paramNames().size(); ++i)
        if (m_values[2 * i].toString() != paramNames()[i])
            throw Error(QStringLiteral("Param \"%1\" not found (TfmRegMovingHistory.FormCreate).")
                            .arg(paramNames()[i]));
    m_client = &TCardContext::requireConnection();
    setWindowTitle(m_fi->Caption);

    toolBar = new QToolBar(this);
    mnRefresh = toolBar->addAction(QStringLiteral("Обновить"));
    mnRefresh->setObjectName(QStringLiteral("mnRefresh"));
    mnRefresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    mnOpen = toolBar->addAction(QStringLiteral("Открыть документ"));
    mnOpen->setObjectName(QStringLiteral("mnOpen"));
    mnOpen->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));

    auto* header = new QWidget(this);
    auto* form = new QFormLayout(header);
    form->setContentsMargins(5, 5, 5, 5);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edGoods = addEdit(form, header, QStringLiteral("Товар:"), QStringLiteral("edGoods"), nullptr);
    edDocument = addEdit(form, header, QStringLiteral("Документ:"), QStringLiteral("edDocument"), &btDocument);
    edRegister = addEdit(form, header, QStringLiteral("Регистр:"), QStringLiteral("edRegister"), &btRegister);
    edDescr = addEdit(form, header, QStringLiteral("Действие:"), QStringLiteral("edDescr"), nullptr);
    edGoods->setText(param(QStringLiteral("edGoods.Text")).toString());
    edDocument->setText(param(QStringLiteral("edDocument.Text")).toString());
    edRegister->setText(param(QStringLiteral("edRegister.Text")).toString());
    edDescr->setText(param(QStringLiteral("edDescr.Text")).toString());

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(5);
    tree->setHeaderLabels({QStringLiteral("Документ"), QStringLiteral("Количество"), QStringLiteral("colDocID"),
                           QStringLiteral("colRegId"), QStringLiteral("colRegTableName")});
    for (int c : {colDocID, colRegId, colRegTableName})
        tree->setColumnHidden(c, true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(coDescr, QHeaderView::Stretch);
    tree->setColumnWidth(colQuantity, 110);
    tree->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(header);
    layout->addWidget(tree, 1);
    resize(700, 450);

    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { build(); }); });
    connect(mnOpen, &QAction::triggered, this, [this] { Guarded([this] { openCurrent(); }); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { openCurrent(); }); });
    connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!m_building)
            Guarded([this, node] { expandNode(node); });
    });
    connect(btDocument, &QToolButton::clicked, this, [this] { Guarded([this] { openSourceDocument(); }); });
    connect(btRegister, &QToolButton::clicked, this, [this] { Guarded([this] { reopenParent(); }); });

    m_fi->loadPosition(this, m_modal);
    m_fi->doFormCreate(nullptr, this);
    TranslateComponent(this);
    m_rights = std::make_unique<TFormRights>(m_fi, TRightsFormKind::Workspace, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_rights->registerForm();
    QTimer::singleShot(10, this, [this] { firstBuild(); });
}

TfmRegMovingHistory::~TfmRegMovingHistory()
{
    if (m_rights)
        m_rights->unregisterForm();
}

QVariant TfmRegMovingHistory::param(const QString& name) const
{
    for (qsizetype i = 0; i + 1 < m_values.size(); i += 2)
        if (m_values[i].toString() == name)
            return m_values[i + 1];
    return QVariant();
}

void TfmRegMovingHistory::firstBuild()
{
    try {
        build();
    } catch (const Abort&) {
        close();
    } catch (const std::exception& e) {
        // A history that cannot be traced is not left open half built.
        close();
        const Error* error = dynamic_cast<const Error*>(&e);
        ShowWarning(error ? error->message() : QString::fromLocal8Bit(e.what()));
    }
}

void TfmRegMovingHistory::build()
{
    m_loaded = false;
    tree->clear();
    const QString reg = param(QStringLiteral("source_regTableName")).toString();
    const qint64 rowId = param(QStringLiteral("source_reg_id")).toLongLong();
    if (param(QStringLiteral("source_action_out")).toBool())
        trace(reg, rowId, nullptr);
    else
        traceOrigin(reg, param(QStringLiteral("source_doc_id")).toString(), rowId, nullptr);
    if (QTreeWidgetItem* root = tree->topLevelItem(0)) {
        m_building = true;
        root->setExpanded(true);
        m_building = false;
        tree->setCurrentItem(root);
    }
    m_loaded = true;
}

QString TfmRegMovingHistory::tableCaption(int tableId) const
{
    return DatabaseStructureOf(*m_client).getTableById(tableId)->getCaption();
}

QTreeWidgetItem* TfmRegMovingHistory::addNode(QTreeWidgetItem* parent, const QString& text,
                                              const QString& docJournId, TRegQuantity quantity)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(coDescr, text);
    node->setText(colQuantity, quantityText(quantity));
    node->setTextAlignment(colQuantity, Qt::AlignRight | Qt::AlignVCenter);
    node->setData(colQuantity, kQuantityRole, qlonglong(quantity));
    node->setText(colDocID, docJournId);
    return node;
}

void TfmRegMovingHistory::trace(const QString& regTable, qint64 rowId, QTreeWidgetItem* node)
{
    TCardWaitCursor busy;
    TJTable rows;
    rows.JClient = m_client;
    rows.setTrackChanges(false);
    rows.setSQL({BatchTraceSql(regTable, rowId)});
    rows.selectFromDB(kHistoryTimeout);

    // A batch's history may stand behind a hundred thousand movements: the
    // replay reads the numbers by record and names only the documents it
    // shows.
    const TField* fId = rows.fieldByName(QStringLiteral("id"));
    const TField* fTable = rows.fieldByName(QStringLiteral("table_id"));
    const TField* fDoc = rows.fieldByName(QStringLiteral("docID"));
    const TField* fDocNo = rows.fieldByName(QStringLiteral("docNo"));
    const TField* fDocDt = rows.fieldByName(QStringLiteral("docDt"));
    const TField* fIn = rows.fieldByName(QStringLiteral("quantity_in"));
    const TField* fOut = rows.fieldByName(QStringLiteral("quantity_out"));
    const auto quantity = [](const TField* f, int64_t rec) {
        return f->isNullAt(rec) ? TRegQuantity(0) : RegQuantity(f->floatAt(rec));
    };
    const int count = rows.recordCount();
    std::vector<TRegMovement> moves(static_cast<size_t>(count));
    QHash<qint64, int64_t> records;
    for (int i = 0; i < count; ++i) {
        const int64_t rec = rows.recordAt(i);
        TRegMovement& m = moves[size_t(i)];
        m.id = fId->intAt(rec);
        m.table_id = int(fTable->intAt(rec));
        m.docID = fDoc->intAt(rec);
        m.quantity_in = quantity(fIn, rec);
        m.quantity_out = quantity(fOut, rec);
        if (m.quantity_in > 0 || i + 1 == count)
            records.insert(m.id, rec);
    }
    // The row itself ends what the statement reads; without it the register
    // changed under the user (or was never whole).
    if (moves.empty() || moves.back().id != rowId)
        RaiseError(QStringLiteral("Поступление товара не найдено."));
    TDocInfoArray consumed = ReplayBatchHistory(moves);
    const auto name = [&](qint64 id, QString& docNo, QDateTime& docDt) {
        const int64_t rec = records.value(id);
        docNo = fDocNo->valueAt(rec).toString();
        docDt = fDocDt->valueAt(rec).toDateTime();
    };
    for (TDocInfo& batch : consumed)
        name(batch.id, batch.docNo, batch.docDt);
    TRegMovement& r = moves.back();
    name(r.id, r.docNo, r.docDt);

    if (!node)
        node = addNode(nullptr,
                       TranslateFmt(QStringLiteral("% №% от %"),
                                    {tableCaption(r.table_id), r.docNo, DateTimeText(r.docDt)}),
                       DocJournId(r.table_id, r.docID), std::max(r.quantity_in, r.quantity_out));
    const TRegQuantity parentQuantity = node->data(colQuantity, kQuantityRole).toLongLong();
    const QString posting = param(QStringLiteral("posting_docJourn_id")).toString();
    for (const TDocInfo& batch : consumed) {
        const QString journ = DocJournId(batch.table_id, batch.docID);
        QTreeWidgetItem* child = addNode(
            node,
            TranslateFmt(QStringLiteral("% №% от %"),
                         {tableCaption(batch.table_id), batch.docNo, DateTimeText(batch.docDt)}),
            journ, std::min(batch.quantity, parentQuantity));
        if (journ != posting) {
            auto* wait = new QTreeWidgetItem(child);
            wait->setText(coDescr, Translate(QStringLiteral("Пожалуйста, подождите...")));
            wait->setText(colDocID, journ);
            wait->setText(colRegId, QString::number(batch.id));
            wait->setText(colRegTableName, regTable);
        }
    }
}

void TfmRegMovingHistory::traceOrigin(const QString& regTable, const QString& docJournId, qint64 rowId,
                                      QTreeWidgetItem* node)
{
    TCardWaitCursor busy;
    TDatabaseStructure& schema = DatabaseStructureOf(*m_client);
    const int docTableId = docJournId.section(QLatin1Char('-'), 0, 0).toInt();
    for (const QString& reg : schema.getTableById(docTableId)->registers) {
        if (!IsBatchHistoryRegister(reg))
            continue;
        TJTable found;
        found.JClient = m_client;
        found.setTrackChanges(false);
        found.setSQL({BatchOriginSql(reg, regTable, rowId)});
        found.selectFromDB(kHistoryTimeout);
        if (found.isEmpty())
            continue;
        found.first();
        trace(reg, found.fieldByName(QStringLiteral("id"))->asLargeInt(), node);
        return;
    }
    RaiseError(QStringLiteral("Поступление товара не найдено."));
}

void TfmRegMovingHistory::expandNode(QTreeWidgetItem* node)
{
    if (!node || node->childCount() == 0)
        return;
    QTreeWidgetItem* first = node->child(0);
    if (first->childCount() > 0 || first->text(colRegId).isEmpty())
        return;
    const QString reg = first->text(colRegTableName);
    const QString journ = first->text(colDocID);
    const qint64 rowId = first->text(colRegId).toLongLong();
    delete first;
    traceOrigin(reg, journ, rowId, node);
}

bool TfmRegMovingHistory::openCurrent()
{
    QTreeWidgetItem* node = tree->currentItem();
    if (!node || node->text(colDocID).isEmpty())
        return false;
    if (OpenDocument)
        OpenDocument(node->text(colDocID), m_modal);
    else
        TFmInterface::fmManager()->openDocument(node->text(colDocID), m_modal);
    return true;
}

void TfmRegMovingHistory::openSourceDocument()
{
    const QString doc = param(QStringLiteral("source_doc_id")).toString();
    if (OpenDocument)
        OpenDocument(doc, m_modal);
    else
        TFmInterface::fmManager()->openDocument(doc, m_modal);
}

void TfmRegMovingHistory::reopenParent()
{
    if (TFmInterface* parent = TfmManager::findFmInterface(param(QStringLiteral("parentFmInterface")).toString()))
        parent->open({}, param(QStringLiteral("source_doc_id")).toString(), m_modal);
}

bool TfmRegMovingHistory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { openCurrent(); });
            return true;
        }
    }
    return TInternalForm::eventFilter(watched, event);
}

void TfmRegMovingHistory::closeEvent(QCloseEvent* event)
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
    if (action == TCloseAction::Free) {
        m_closed = true;
        if (m_fi)
            m_fi->formClosed(this);
        if (m_rights)
            m_rights->unregisterForm();
        if (!m_modal)
            deleteLater();
    }
    event->accept();
}

} // namespace zx

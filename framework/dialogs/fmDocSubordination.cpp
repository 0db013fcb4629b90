/*
 * Shows the documents linked to one document as a tree and opens the card of the row the user
 * picks. The constructor takes interface, key and modality from the form manager's pending
 * request, builds the widgets and queues the first refresh. Refresh fills the shared table from
 * the Load hook or the server, and the tree view displays that table through a column layout built
 * once. Opening a row splits its id into a table id and a record id, turns the table name into a
 * card interface name and opens that interface. Closing asks the interface first and then
 * unregisters the form.
 */
#include "framework/dialogs/fmDocSubordination.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/DocumentLink.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/TreeListView.h"

#include <QAction>
#include <QCloseEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zx {

QString DocumentCardInterfaceName(const QString& tableName)
{
    // With nothing left after the two-character prefix there is no card name; openCurrent takes
    // the empty result as "no card". The prefix itself is cut off without being compared with
    // "tb".
    if (tableName.size() <= 2)
        return QString();
    return QStringLiteral("fi") + tableName.mid(2) + QStringLiteral("Card");
}

void TfmDocSubordination::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmDocSubordination; });
}

TfmDocSubordination::TfmDocSubordination(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmDocSubordination"));
    // The request must still be pending here: these values are copied once, and every later load,
    // bold check and card opening relies on the copies.
    TfmManager* manager = TFmInterface::fmManager();
    m_fi = manager->requestedInterface();
    m_key = manager->request().requestKey;
    m_modal = manager->request().requestModal;
    setWindowTitle(m_fi->Caption.isEmpty() ? QStringLiteral("Структура подчиненности документов") : m_fi->Caption);

    toolBar = new QToolBar(this);
    mnRefresh = toolBar->addAction(QStringLiteral("Обновить"));
    mnRefresh->setObjectName(QStringLiteral("mnRefresh"));
    mnEdit = toolBar->addAction(QStringLiteral("Открыть документ"));
    mnEdit->setObjectName(QStringLiteral("mnEdit"));
    // The table is only displayed, so no change log is kept for it.
    table.setTrackChanges(false);
    treeList = new TTreeListView(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setBoldRows([this](int row) { return isBoldRow(row); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(treeList);
    resize(700, 400);

    connect(mnRefresh, &QAction::triggered, this, [this] { Guarded([this] { refresh(); }); });
    connect(mnEdit, &QAction::triggered, this, [this] { Guarded([this] { openCurrent(); }); });

    m_fi->loadPosition(this, m_modal);
    m_fi->doFormCreate(nullptr, this);
    TranslateComponent(this);
    m_rights = std::make_unique<TFormRights>(m_fi, TRightsFormKind::Workspace, QString::fromLatin1(kFormClass),
                                             [this] { updateRights(); });
    m_rights->registerForm();
    // The first load waits for the event loop, so the constructor returns first and whoever
    // created the form can still set Load and TableName. With the form as the timer's context, the
    // call is dropped if the form is destroyed earlier.
    QTimer::singleShot(10, this, [this] { Guarded([this] { refresh(); }); });
}

TfmDocSubordination::~TfmDocSubordination()
{
    // Covers a form destroyed without passing through the Free branch of closeEvent.
    if (m_rights)
        m_rights->unregisterForm();
    // The tree's models watch the table, which goes before the child widgets.
    delete treeList;
    treeList = nullptr;
}

void TfmDocSubordination::setupColumns()
{
    // Later refreshes keep the same layout object, because the tree holds a plain pointer to it.
    if (m_layout)
        return;
    m_layout = std::make_unique<GridLayoutModel>();
    m_layout->isTreeList = true;
    const int band = m_layout->addBand(QString());
    static const std::tuple<const char*, const char*, int> columns[] = {
        {"tableCaption", "Тип", 160}, {"docNo", "№", 70},       {"docDt", "Дата", 120},
        {"isActual", "Проведен", 70}, {"amount", "Сумма", 90}, {"client", "Контрагент", 200}};
    for (const auto& [field, caption, width] : columns) {
        const int c = m_layout->addColumn(QStringLiteral("grDoc_") + QLatin1String(field), band, width);
        m_layout->column(c).fieldName = QLatin1String(field);
        m_layout->column(c).caption = Translate(QString::fromUtf8(caption));
    }
    // The editor is given text values for its two states, "1" for checked and "0" for unchecked.
    TColumnEditor& check = m_layout->column(m_layout->findColumn(QStringLiteral("grDoc_isActual"))).editor;
    check.kind = TEditorKind::Check;
    check.valueChecked = QStringLiteral("1");
    check.valueUnchecked = QStringLiteral("0");
    const int id = m_layout->addColumn(QStringLiteral("grDoc_id"), band, 60);
    m_layout->column(id).fieldName = QStringLiteral("id");
    m_layout->column(id).visible = false;
}

void TfmDocSubordination::refresh()
{
    if (Load) {
        Load(table, m_key);
    } else {
        TSystemRequests(TCardContext::requireConnection())
            .getDocSubordination(table, m_key,
                                 {QStringLiteral("tbDocVmService.docVmPlacing_id"),
                                  QStringLiteral("tbDocVmService.prev_docVMService_id")},
                                 5, 30);
    }
    setupColumns();
    // Binding happens on the first refresh only. Repeating it would connect the double click
    // again, and one double click would then open the card several times.
    if (treeList->dataSet() != &table) {
        treeList->setTreeDataSet(&table, QStringLiteral("id"), QStringLiteral("parent_id"));
        treeList->setLayoutModel(m_layout.get());
        connect(treeList, &GridView::cellDoubleClicked, this, [this] { Guarded([this] { openCurrent(); }); });
    }
    treeList->expandAll();
}

bool TfmDocSubordination::isBoldRow(int dataSetRow) const
{
    // The view may ask about a row while the table is closed or being refilled, so the range is
    // checked before the record is read.
    if (!table.active() || dataSetRow < 0 || dataSetRow >= table.recordCount())
        return false;
    const TField* id = table.findField(QStringLiteral("id"));
    // Ids are compared as text with the key the form was opened with, so "12-345" matches only a
    // row whose id reads exactly the same.
    return id && id->valueAt(table.recordAt(dataSetRow)).toString() == m_key;
}

bool TfmDocSubordination::openCurrent()
{
    if (!table.active() || table.isEmpty())
        return false;
    // The id holds both parts of the address: "12-345" gives table id 12 and record id 345.
    const QString link = table.fieldByName(QStringLiteral("id"))->asString();
    const int tableId = ExtractDocTableId(link);
    const int recId = ExtractDocRecId(link);
    QString name;
    if (TableName)
        name = TableName(tableId);
    else
        name = DatabaseStructureOf(TCardContext::requireConnection()).getTableById(tableId)->name;
    const QString fiName = DocumentCardInterfaceName(name);
    if (fiName.isEmpty())
        return false;
    TFmInterface* card = TfmManager::findFmInterface(fiName);
    if (!card)
        return false;
    // The card inherits this form's modality, and the record id goes over as text.
    card->open({}, QString::number(recId), m_modal);
    return true;
}

void TfmDocSubordination::closeEvent(QCloseEvent* event)
{
    // The interface is held by a QPointer and may already be gone; the form then closes as Free.
    // None cancels the close, while any other action except Free accepts it and leaves the form
    // registered and alive.
    const TCloseAction action = m_fi ? m_fi->doFormClose(this, TCloseAction::Free) : TCloseAction::Free;
    if (action == TCloseAction::None) {
        event->ignore();
        return;
    }
    if (action == TCloseAction::Free) {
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

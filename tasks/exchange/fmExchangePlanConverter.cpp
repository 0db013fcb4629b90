/*
 * Builds a record card that turns a table of rows into one exchange message and uploads it to the
 * plan's incoming folder. Rows arrive from an SQL query or the clipboard, go into a read-only
 * model, and their column names extend the list of exported fields in the grid. Record values live
 * in the table; the field list lives in the grid until storeFields writes it into the record as
 * text. Changes are therefore tracked in two places, the table's own edit state and m_dirty, and
 * hasChanges joins them. m_loading and m_filling keep values set by the program from counting as
 * the user's.
 */
#include "tasks/exchange/fmExchangePlanConverter.h"

#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/fmManager.h"
#include "framework/controls/SqlHighlighter.h"
#include "tasks/exchange/ConverterQuery.h"
#include "tasks/exchange/ExchangePlanInterfaces.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zx {

namespace {

// These are positions, not lookups: the header labels in the constructor, setFields and fields()
// all depend on the same order, so moving a column means changing the label list too.
constexpr int kExportColumn = 0;
constexpr int kIdColumn = 1;
constexpr int kNodeColumn = 2;
// Applied twice: the editor stops typing at 70 characters, and fields() cuts what reached the grid
// by another way, such as a longer node passed to setFields.
constexpr int kMaxNodeLength = 70;

// Remembers the editor it made, so that a save or a close can post what is
// being typed.
class TNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The view calls this whenever a cell opens for editing. It is const in Qt's interface, which
    // is why m_editor has to be mutable.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The default factory picks the editor by the cell's data type, so the limit is set after
        // a cast and skipped when the editor is not a line edit.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(kMaxNodeLength);
        m_editor = editor;
        return editor;
    }
    // A QPointer because the view owns the editor and destroys it after closing; the pointer then
    // turns null instead of dangling, and postEdit tests for that.
    mutable QPointer<QWidget> m_editor;
};

} // namespace

// A subclass is needed because state(), commitData() and closeEditor() are protected or meant for
// the view itself. Callers use postEdit before reading or rebuilding the list, since text in an
// open editor is not yet in its item.
class TConverterFieldGrid : public QTableWidget {
public:
    explicit TConverterFieldGrid(QWidget* parent) : QTableWidget(parent)
    {
        m_delegate = new TNodeDelegate(this);
        setItemDelegate(m_delegate);
    }
    // The text being typed goes into its cell.
    void postEdit()
    {
        if (state() == QAbstractItemView::EditingState && m_delegate->m_editor) {
            QWidget* editor = m_delegate->m_editor;
            // Commit comes before close: closing alone would drop the typed text. The commit
            // changes the item, so itemChanged fires and m_dirty is raised before postEdit
            // returns. NoHint keeps the view from opening the next cell.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    TNodeDelegate* m_delegate = nullptr;
};

// The rows to convert, read-only, captioned as the query or the paste made them.
class TConverterDataModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: a valid parent means a cell, and cells have no children, hence 0.
        return parent.isValid() ? 0 : int(rows.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : rows.columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const auto& row = rows.rows[size_t(index.row())];
        // Rows may be uneven. With 5 columns and a row of 3 values, columns 3 and 4 give an empty
        // QVariant instead of reading past the row's end.
        return size_t(index.column()) < row.size() ? row[size_t(index.column())] : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return section + 1;
        // Captions are kept apart from the rows and may be fewer than the columns; a column
        // without one gets an empty heading.
        return section < captions.size() ? captions[section] : QVariant();
    }
    void reset(TConverterData data, QStringList heads)
    {
        // Rows and captions are replaced inside one model reset, so the view never sees new rows
        // under old headings. References got earlier from data() show the new rows afterwards.
        beginResetModel();
        rows = std::move(data);
        captions = std::move(heads);
        endResetModel();
    }

    TConverterData rows;
    QStringList captions;
};

void TfmExchangePlanConverter::registerClass()
{
    // The class name here is also the one given to TFormRights in the constructor, so the two must
    // stay the same.
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmExchangePlanConverter; });
}

// Returns the variable itself, not a copy: assigning through the reference changes the clock for
// every converter form in the process until it is assigned again.
std::function<QDateTime()>& TfmExchangePlanConverter::clock()
{
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

// Shared by all forms in the same way as clock(). The replacement receives the trimmed connection
// string and the query text, and may throw, in which case the rows shown before stay.
std::function<TConverterData(const QString&, const QString&)>& TfmExchangePlanConverter::querySource()
{
    static std::function<TConverterData(const QString&, const QString&)> source = RunConverterQuery;
    return source;
}

TfmExchangePlanConverter::TfmExchangePlanConverter(QWidget* parent) : TInternalForm(parent)
{
    setObjectName(QStringLiteral("fmExchangePlanConverter"));
    m_card.takeRequest();
    m_card.deleteQuestion = QStringLiteral("Конвертер будет удален.");
    // The callbacks are set before the controls exist. This one uses m_fieldGrid, which is null
    // until the grid is made below, so it must not be called earlier. It posts the open editor
    // first, otherwise a node name still being typed would not count as a change.
    m_card.hasChanges = [this] {
        m_fieldGrid->postEdit();
        return hasChanges();
    };
    m_card.apply = [this](bool reload) { apply(reload); };
    m_card.refresh = [this] { refreshCard(); };
    m_card.changesDropped = [this] { m_dirty = false; };
    m_card.recordChanged = [this] { notifyLists(); };

    // ---- The record
    auto* top = new QGridLayout;
    // label() puts its text in the current row without advancing; the control added after it uses
    // line++, so each label and control pair shares a row.
    int line = 0;
    const auto label = [&](const char* text) {
        top->addWidget(new QLabel(QString::fromUtf8(text), this), line, 0);
    };
    label("План обмена:");
    {
        auto* host = new QWidget(this);
        auto* h = new QHBoxLayout(host);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        edExchangePlan = new QLineEdit(host);
        edExchangePlan->setObjectName(QStringLiteral("edExchangePlan"));
        edExchangePlan->setReadOnly(true);
        btChoosePlan = new QToolButton(host);
        btChoosePlan->setObjectName(QStringLiteral("btChoosePlan"));
        btChoosePlan->setText(QStringLiteral("..."));
        btOpenPlan = new QToolButton(host);
        btOpenPlan->setObjectName(QStringLiteral("btOpenPlan"));
        btOpenPlan->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        h->addWidget(edExchangePlan, 1);
        h->addWidget(btChoosePlan);
        h->addWidget(btOpenPlan);
        top->addWidget(host, line++, 1);
    }
    label("Наименование:");
    edCaption = new QLineEdit(this);
    edCaption->setObjectName(QStringLiteral("edCaption"));
    edCaption->setMaxLength(250);
    top->addWidget(edCaption, line++, 1);
    label("Строка соединения ADO:");
    edADOConnectionString = new QLineEdit(this);
    edADOConnectionString->setObjectName(QStringLiteral("edADOConnectionString"));
    edADOConnectionString->setMaxLength(2000);
    top->addWidget(edADOConnectionString, line++, 1);

    // ---- The query and its rows at the left, the field list at the right
    auto* left = new QWidget(this);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* sqlBar = new QHBoxLayout;
    sqlBar->addWidget(new QLabel(QStringLiteral("SQL-запрос"), left));
    sqlBar->addStretch();
    btExecSQL = new QPushButton(QStringLiteral("SQL-запрос"), left);
    btExecSQL->setObjectName(QStringLiteral("btExecSQL"));
    btPaste = new QPushButton(QStringLiteral("Вставить"), left);
    btPaste->setObjectName(QStringLiteral("btPaste"));
    sqlBar->addWidget(btExecSQL);
    sqlBar->addWidget(btPaste);
    ll->addLayout(sqlBar);
    auto* vertical = new QSplitter(Qt::Vertical, left);
    edSQL = new QPlainTextEdit(vertical);
    edSQL->setObjectName(QStringLiteral("edSQL"));
    edSQL->setFont(QFont(QStringLiteral("Courier New"), 10));
    edSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    new TSqlHighlighter(edSQL->document());
    grData = new QTableView(vertical);
    grData->setObjectName(QStringLiteral("grData"));
    m_dataModel = new TConverterDataModel(grData);
    grData->setModel(m_dataModel);
    grData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One fixed height for all rows, font height plus 6 (15 gives 21), so the view has no need to
    // measure rows however many were loaded.
    grData->verticalHeader()->setDefaultSectionSize(grData->fontMetrics().height() + 6);
    grData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vertical->addWidget(edSQL);
    vertical->addWidget(grData);
    vertical->setStretchFactor(0, 1);
    vertical->setStretchFactor(1, 2);
    ll->addWidget(vertical, 1);

    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* fieldBar = new QHBoxLayout;
    fieldBar->addWidget(new QLabel(QStringLiteral("Экспортируемые поля"), right));
    fieldBar->addStretch();
    btFillList = new QPushButton(QStringLiteral("Заполнить список"), right);
    btFillList->setObjectName(QStringLiteral("btFillList"));
    fieldBar->addWidget(btFillList);
    rl->addLayout(fieldBar);
    m_fieldGrid = new TConverterFieldGrid(right);
    // Two pointers to one object: grFields is the public face as a plain QTableWidget, m_fieldGrid
    // gives access to postEdit.
    grFields = m_fieldGrid;
    grFields->setObjectName(QStringLiteral("grFields"));
    grFields->setColumnCount(3);
    grFields->setHorizontalHeaderLabels({QStringLiteral(" "), QStringLiteral("Поле"), QStringLiteral("Узел XML")});
    grFields->horizontalHeader()->setSectionResizeMode(kExportColumn, QHeaderView::ResizeToContents);
    grFields->horizontalHeader()->setSectionResizeMode(kIdColumn, QHeaderView::ResizeToContents);
    grFields->horizontalHeader()->setSectionResizeMode(kNodeColumn, QHeaderView::Stretch);
    grFields->verticalHeader()->hide();
    grFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    grFields->setSelectionMode(QAbstractItemView::SingleSelection);
    grFields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    auto* deleteRow = new QAction(QStringLiteral("Удалить строку"), grFields);
    deleteRow->setObjectName(QStringLiteral("mnDeleteField"));
    deleteRow->setShortcut(QKeySequence::Delete);
    // With WidgetShortcut the key works only while the grid itself has the focus. While a cell is
    // being edited the focus is in the editor, and Delete removes a character there, not the row.
    deleteRow->setShortcutContext(Qt::WidgetShortcut);
    grFields->addAction(deleteRow);
    grFields->setContextMenuPolicy(Qt::ActionsContextMenu);
    rl->addWidget(grFields, 1);

    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->setObjectName(QStringLiteral("spFields"));
    middle->addWidget(left);
    middle->addWidget(right);
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);

    // ---- The message
    auto* message = new QGridLayout;
    message->addWidget(new QLabel(QStringLiteral("Имя XML-узла элемента:"), this), 0, 0);
    edElementRoot = new QLineEdit(this);
    edElementRoot->setObjectName(QStringLiteral("edElementRoot"));
    edElementRoot->setMaxLength(250);
    message->addWidget(edElementRoot, 0, 1);
    message->addWidget(new QLabel(QStringLiteral("Номер сообщения:"), this), 1, 0);
    edMessageNumber = new QLineEdit(QStringLiteral("1"), this);
    edMessageNumber->setObjectName(QStringLiteral("edMessageNumber"));
    edMessageNumber->setMaximumWidth(120);
    message->addWidget(edMessageNumber, 1, 1, Qt::AlignLeft);
    btConvert = new QPushButton(QStringLiteral("Конвертировать"), this);
    btConvert->setObjectName(QStringLiteral("btConvert"));
    message->addWidget(btConvert, 2, 0, 1, 2);
    message->setColumnStretch(1, 1);

    const TRecordCardButtons buttons = AddRecordCardButtons(*this);
    btOk = buttons.btOk;
    btCancel = buttons.btCancel;
    btApply = buttons.btApply;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(middle, 1);
    layout->addLayout(message);
    layout->addLayout(buttons.row);
    resize(860, 620);

    table.KeyField = QStringLiteral("id");
    table.JClient = m_card.connection;

    // textEdited fires for the user's typing but not for setText, so loading the record into the
    // line edits does not write back to it. QPlainTextEdit has no such signal, which is why edSQL
    // checks m_loading below.
    connect(edCaption, &QLineEdit::textEdited, this, [this](const QString& t) { setField("caption", t); });
    connect(edADOConnectionString, &QLineEdit::textEdited, this,
            [this](const QString& t) { setField("adoConnectionString", t); });
    connect(edElementRoot, &QLineEdit::textEdited, this, [this](const QString& t) { setField("elementRoot", t); });
    connect(edSQL, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            setField("sql_query", edSQL->toPlainText());
    });
    // Ticking a check box arrives here as well as a changed node. Items filled in by setFields are
    // screened out by m_filling.
    connect(grFields, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling && !m_loading)
            m_dirty = true;
    });
    connect(deleteRow, &QAction::triggered, this, [this] { deleteFieldRow(grFields->currentRow()); });
    connect(btChoosePlan, &QToolButton::clicked, this, [this] { Guarded([this] { choosePlan(); }); });
    connect(btOpenPlan, &QToolButton::clicked, this, [this] { Guarded([this] { openPlan(); }); });
    connect(btExecSQL, &QPushButton::clicked, this, [this] { Guarded([this] { execSqlClick(); }); });
    connect(btPaste, &QPushButton::clicked, this, [this] { Guarded([this] { pasteClick(); }); });
    connect(btFillList, &QPushButton::clicked, this, [this] { Guarded([this] { fillListClick(); }); });
    connect(btConvert, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            const QString stored = convertClick();
            ShowInfoFmt(QStringLiteral("Сообщение записано в файл \"%\"."), {stored});
        });
    });
    connect(btApply, &QPushButton::clicked, this, [this] { Guarded([this] { apply(true); }); });
    connect(btOk, &QPushButton::clicked, this, [this] {
        // If saving fails, the window stays open with its changes. The record is not read again
        // after the save, since the window is about to go.
        if (!Guarded([this] { apply(false); }))
            return;
        // Saved: what an editor still tells the record on its way out is no
        // change of the user's to ask about.
        m_card.closing = true;
        // A refused close leaves the form in use, so the flag is taken back; otherwise changes
        // made later would be treated as part of a closing form.
        if (!close())
            m_card.closing = false;
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { close(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        if (m_card.fi)
            m_card.fi->showHelp();
    });

    m_card.fi->loadPosition(this, m_card.modal);
    // The selection must be filled before doFormCreate, which is given a pointer to it.
    buildSelection();
    m_card.fi->doFormCreate(&selection, this);
    TranslateComponent(this);
    m_card.rights = std::make_unique<TFormRights>(m_card.fi, TRightsFormKind::Workspace,
                                                  QString::fromLatin1(kFormClass), [this] { updateRights(); });
    updateRights();
    m_card.rights->registerForm();
    m_card.loadAfterShow([this] { refreshCard(); });
}

TfmExchangePlanConverter::~TfmExchangePlanConverter()
{
    // The rights object holds a callback that captures this form, so it is unregistered before the
    // members are destroyed.
    if (m_card.rights)
        m_card.rights->unregisterForm();
}

void TfmExchangePlanConverter::buildSelection()
{
    selection.clear();
    selection.tableName = QStringLiteral("tbExchangePlanConverter");
    selection.from = QStringLiteral("tbExchangePlanConverter Main");
    selection.addCol(QStringLiteral("Main.id"), QStringLiteral("id"));
    selection.AddModalColumn(QStringLiteral("Main.exchangePlan_id tbExchangePlan id name"), QString(),
                             QStringLiteral("*"));
    // These names are the ones setField and fieldText use. A field added to the card has to be
    // added here too, or fieldText finds nothing and returns an empty string.
    for (const char* name : {"caption", "adoConnectionString", "sql_query", "elementRoot", "xml"})
        selection.addCol(QStringLiteral("Main.") + QLatin1String(name), QLatin1String(name), QLatin1String(name));
    selection.setTable(&table);
}

// A field that is absent and a field that is null both read as an empty string; callers parsing an
// id from it get 0, which they treat as no plan chosen.
QString TfmExchangePlanConverter::fieldText(const char* name) const
{
    const TField* f = table.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asString() : QString();
}

// The path for a user's edit of one field: the record is put into edit state, then the value is
// set. Nothing happens before a record is loaded or while one is being loaded.
void TfmExchangePlanConverter::setField(const char* name, const QString& text)
{
    if (!table.active() || m_loading)
        return;
    Guarded([&] {
        m_card.editRecord();
        // Empty text is stored as null, the counterpart of fieldText: clearing the caption writes
        // null, and reading it gives an empty string again.
        table.fieldByName(QLatin1String(name))->setValue(text.isEmpty() ? TJValue() : TJValue(text));
    });
}

bool TfmExchangePlanConverter::hasChanges() const
{
    // m_dirty covers grid edits not yet written to the record; the table's state covers the fields
    // that setField and choosePlan write at once.
    return m_dirty || (table.active() && (table.isEditing() || table.isModified()));
}

void TfmExchangePlanConverter::refreshCard()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Set for the whole load, because filling edSQL fires textChanged and would otherwise put the
    // fresh record into edit state. The guard clears it on every exit, including a failed load or
    // an exception.
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    if (!m_card.loadRecord(nullptr))
        return;
    m_card.fi->doAfterRefresh(this, &table);
    m_card.updateCaption();
    updateRights();
    loadRecordControls();
    std::vector<TConverterField> list;
    const bool read = ReadConverterFields(fieldText("xml"), list);
    setFields(list);
    // The grid now shows what the record holds, so an earlier change to the list no longer counts.
    // If the stored text could not be read, the warning follows only after the form is in a
    // consistent state.
    m_dirty = false;
    if (!read)
        ShowWarning(QStringLiteral("Сохранённый список экспортируемых полей не прочитан: список пуст."));
}

// Call with m_loading set, as refreshCard does: setPlainText fires textChanged.
void TfmExchangePlanConverter::loadRecordControls()
{
    edExchangePlan->setText(fieldText("exchangePlan"));
    edCaption->setText(fieldText("caption"));
    edADOConnectionString->setText(fieldText("adoConnectionString"));
    edSQL->setPlainText(fieldText("sql_query"));
    edElementRoot->setText(fieldText("elementRoot"));
}

// Builds the list afresh from the cells. Text in an open editor is not included, so callers that
// need it run postEdit first. A missing item counts as id 0, not exported, or an empty node.
std::vector<TConverterField> TfmExchangePlanConverter::fields() const
{
    std::vector<TConverterField> list;
    for (int r = 0; r < grFields->rowCount(); ++r) {
        const QTableWidgetItem* check = grFields->item(r, kExportColumn);
        const QTableWidgetItem* id = grFields->item(r, kIdColumn);
        const QTableWidgetItem* node = grFields->item(r, kNodeColumn);
        list.push_back({id ? id->data(Qt::DisplayRole).toInt() : 0,
                        check && check->checkState() == Qt::Checked ? 1 : 0,
                        node ? node->text().left(kMaxNodeLength) : QString()});
    }
    return list;
}

// Rebuilds all rows and puts the current row back if it still exists. It does not touch m_dirty,
// so a caller acting for the user must raise the flag itself, as fillListClick does.
void TfmExchangePlanConverter::setFields(const std::vector<TConverterField>& list)
{
    // The former value is restored rather than false, so a call made during another filling does
    // not end that one's protection early.
    const bool was = m_filling;
    m_filling = true;
    const auto done = qScopeGuard([&] { m_filling = was; });
    const int current = grFields->currentRow();
    grFields->setRowCount(0);
    grFields->setRowCount(int(list.size()));
    for (int r = 0; r < int(list.size()); ++r) {
        const TConverterField& f = list[size_t(r)];
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Exactly 1 is ticked. A value such as 2 shows as unticked and comes back from fields() as
        // 0.
        check->setCheckState(f.exported == 1 ? Qt::Checked : Qt::Unchecked);
        auto* id = new QTableWidgetItem;
        id->setData(Qt::DisplayRole, f.id);
        id->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* node = new QTableWidgetItem(f.node);
        grFields->setItem(r, kExportColumn, check);
        grFields->setItem(r, kIdColumn, id);
        grFields->setItem(r, kNodeColumn, node);
    }
    if (current >= 0 && current < grFields->rowCount())
        grFields->setCurrentCell(current, kNodeColumn);
}

void TfmExchangePlanConverter::deleteFieldRow(int row)
{
    // currentRow() is -1 when no row is current, and the Delete action passes it on unchecked.
    if (row < 0 || row >= grFields->rowCount())
        return;
    m_fieldGrid->postEdit();
    grFields->removeRow(row);
    // Raised by hand, because removing a row does not fire itemChanged.
    m_dirty = true;
}

const TConverterData& TfmExchangePlanConverter::data() const
{
    return m_dataModel->rows;
}

void TfmExchangePlanConverter::setData(TConverterData rows, const QStringList& captions)
{
    grData->setUpdatesEnabled(false);
    const auto enable = qScopeGuard([this] { grData->setUpdatesEnabled(true); });
    m_dataModel->reset(std::move(rows), captions);
    // Sized from the caption and the first rows, never by measuring them all.
    constexpr size_t kSampleRows = 200;
    const QFontMetrics metrics = grData->fontMetrics();
    // Read from the model from here on: the rows argument has been moved from and no longer holds
    // the data.
    const TConverterData& d = m_dataModel->rows;
    for (int k = 0; k < d.columnCount(); ++k) {
        int width = k < captions.size() ? metrics.horizontalAdvance(captions[k]) : 0;
        for (size_t r = 0; r < std::min(d.rows.size(), kSampleRows); ++r)
            if (size_t(k) < d.rows[r].size())
                width = std::max(width, metrics.horizontalAdvance(d.rows[r][size_t(k)].toString().left(80)));
        // Padding of 16 is added, then the width is held between 40 and 480 pixels: text of 10
        // gives 26 and becomes 40, 100 gives 116, 600 becomes 480. Cell texts are cut to 80
        // characters before measuring, so one long value costs little.
        grData->setColumnWidth(k, std::clamp(width + 16, 40, 480));
    }
}

// Adds to the list what the current data's names call for, so setData must come first. m_dirty is
// left alone: running a query is not in itself a change to ask about, though the next apply writes
// the longer list if it differs.
void TfmExchangePlanConverter::completeFields()
{
    m_fieldGrid->postEdit();
    std::vector<TConverterField> list = fields();
    CompleteConverterFields(list, data().names);
    setFields(list);
}

void TfmExchangePlanConverter::execSqlClick()
{
    const QString connection = edADOConnectionString->text().trimmed();
    if (connection.isEmpty())
        throw Error(Translate(QStringLiteral("Укажите строку соединения ADO.")));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Runs before anything is replaced, so a failing query leaves the rows and the field list as
    // they were. The cursor guard restores the cursor in that case too.
    TConverterData rows = querySource()(connection, edSQL->toPlainText());
    QStringList captions;
    // Captions are made while rows still has its names, before it is moved into setData. Names A
    // and B become "1: A" and "2: B".
    for (qsizetype k = 0; k < rows.names.size(); ++k)
        captions << QString::number(k + 1) + QStringLiteral(": ") + rows.names[k];
    setData(std::move(rows), captions);
    completeFields();
}

void TfmExchangePlanConverter::pasteClick()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return;
    // A table refused leaves the window as it was.
    TConverterData rows = SplitPastedTable(mime->text());
    // The list as edited so far goes into the record before completeFields extends it.
    storeFields();
    QStringList captions;
    for (int k = 0; k < rows.columnCount(); ++k)
        captions << QString::number(k + 1);
    setData(std::move(rows), captions);
    completeFields();
}

void TfmExchangePlanConverter::fillListClick()
{
    if (!AskOkCancel(QStringLiteral("Перед заполнением список экспортируемых полей будет очищен.")))
        return;
    m_fieldGrid->postEdit();
    std::vector<TConverterField> list;
    // Starts from an empty list, unlike completeFields, so ticks and node names entered earlier
    // are not carried over.
    CompleteConverterFields(list, data().names);
    // The user asked for a new list: it is his change to save or drop.
    if (list != fields())
        m_dirty = true;
    setFields(list);
}

void TfmExchangePlanConverter::storeFields()
{
    m_fieldGrid->postEdit();
    if (!table.active())
        return;
    // The list as stored already (or none, and none stored) is no change.
    const std::vector<TConverterField> list = fields();
    std::vector<TConverterField> stored;
    // An unreadable stored text does not count as equal, even to an empty list, so it is replaced
    // by a proper one at the next save.
    if (ReadConverterFields(fieldText("xml"), stored) && stored == list)
        return;
    const QString xml = WriteConverterFields(list);
    m_card.editRecord();
    table.fieldByName(QStringLiteral("xml"))->setValue(TJValue(xml));
}

// Works from what the form shows: the list, rows, element name and plan need not be saved first.
// Checks run before the temporary file is made, and each failure throws, so nothing is uploaded
// unless the whole message was written.
QString TfmExchangePlanConverter::convertClick()
{
    m_fieldGrid->postEdit();
    const std::vector<TConverterField> list = fields();
    // The server reads the number back: a message numbered otherwise would
    // stop every later loading of the plan until someone took it away.
    bool numbered = false;
    const QString number = edMessageNumber->text().trimmed();
    // "-1" fails the first test; "abc", an empty box and a number too large for 64 bits give 0
    // with numbered false and fail the second. The text itself is passed on, so "007" stays "007".
    if (number.toLongLong(&numbered) < 0 || !numbered)
        throw Error(TranslateFmt(QStringLiteral("Номер сообщения \"%\" должен быть целым неотрицательным числом."),
                                 {number}));
    const qint64 planId = fieldText("exchangePlan_id").toLongLong();
    if (planId <= 0)
        throw Error(Translate(QStringLiteral("Не указан план обмена.")));
    TJClient* connection = m_card.connection;
    if (!connection)
        throw Error(QStringLiteral("JClient is not defined."));
    TJTable planTable;
    planTable.JClient = connection;
    planTable.SQL = {QStringLiteral("select * from tbExchangePlan where id = ") + QString::number(planId)};
    planTable.selectFromDB(30);
    if (planTable.isEmpty())
        throw Error(TranslateFmt(QStringLiteral("План обмена % не найден."), {QString::number(planId)}));
    const auto text = [&](const char* name) {
        const TField* f = planTable.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    TConverterPlan plan;
    plan.name = text("name");
    plan.thisNode = text("thisNode");
    plan.remoteNode = text("remoteNode");
    plan.fileTemplate = text("fileTemplate");
    // A plan without a format gets this one; the quotes keep T as a literal letter.
    plan.dateTimeFormat = text("dateTimeFormat").isEmpty() ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")
                                                           : text("dateTimeFormat");
    QString inPath = text("inPath").trimmed();
    // Trailing separators go, since one is added before the file name: "/in//" becomes "/in". The
    // size test keeps a lone "/" from shrinking to an empty path and being refused below.
    while (inPath.size() > 1 && (inPath.endsWith(u'/') || inPath.endsWith(u'\\')))
        inPath.chop(1);
    if (inPath.isEmpty())
        throw Error(TranslateFmt(QStringLiteral("У плана обмена \"%\" не указана папка входящих файлов."), {plan.name}));

    // The folder is the server's: the message is made here and handed to it,
    // which keeps a message of the same second under a name of its own.
    QTemporaryFile file;
    // The temporary file is deleted when the object goes out of scope, so it must live until
    // uploadFile has returned.
    if (!file.open())
        throw Error(TranslateFmt(QStringLiteral("Не удалось создать временный файл: %"), {file.errorString()}));
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        try {
            WriteConverterMessage(file, plan, number, edElementRoot->text().trimmed(), list, data());
            // Writes are buffered, so a full disk may show only here; without this check a cut-off
            // message could be uploaded.
            if (!file.flush())
                throw Error(TranslateFmt(QStringLiteral("Файл сообщения не записан: %"), {file.errorString()}));
        } catch (...) {
            file.close();
            throw;
        }
        file.close();
    }
    const QString serverName = inPath + QLatin1Char('/') + ConverterMessageFileName(clock()());
    return TFileTransfer(*connection).uploadFile(file.fileName(), serverName, 60, nullptr, true);
}

void TfmExchangePlanConverter::choosePlan()
{
    TdmSync* dm = TdmSync::instance();
    TFmInterface* fi = dm && dm->exchangePlans ? dm->exchangePlans->fiExchangePlan.data() : nullptr;
    if (!fi)
        return;
    int id = fieldText("exchangePlan_id").toInt();
    QString name = fieldText("exchangePlan");
    // id and name go in as the present choice and come back as the new one. A refused choice
    // returns before the record is put into edit state.
    if (!StepChooser()(fi, this, Translate(QStringLiteral("Планы обмена")), QString(), QStringLiteral("name"), id,
                       name))
        return;
    m_card.editRecord();
    // Id and name are written together, since convertClick reads the id while the form shows the
    // name. An id of 0 is stored as null.
    table.fieldByName(QStringLiteral("exchangePlan_id"))->setValue(id > 0 ? TJValue(id) : TJValue());
    table.fieldByName(QStringLiteral("exchangePlan"))->setValue(name.isEmpty() ? TJValue() : TJValue(name));
    edExchangePlan->setText(name);
}

void TfmExchangePlanConverter::openPlan()
{
    const qint64 id = fieldText("exchangePlan_id").toLongLong();
    TdmSync* dm = TdmSync::instance();
    TFmInterface* fi = dm && dm->exchangePlans ? dm->exchangePlans->fiExchangePlanCard.data() : nullptr;
    if (id > 0 && fi)
        fi->open({}, QString::number(id), parentWidget() == nullptr);
}

void TfmExchangePlanConverter::apply(bool reload)
{
    // Must come first: until then a changed list is known only to the grid, and the test below
    // looks at the table alone.
    storeFields();
    m_card.fi->doApply(this, &table);
    // Nothing to send. This also settles m_dirty when a node was changed and then typed back: the
    // flag was up, but the list equals the stored one.
    if (!(table.active() && (table.isEditing() || table.isModified()))) {
        m_dirty = false;
        return;
    }
    m_card.editRecord();
    table.post();
    m_card.fi->doBeforePost(this, &table);
    const int newId = table.applyToDB(&m_card.rights->forPost(m_card.key));
    // A first save: the key was not positive, and the server's new id becomes the key. Without it
    // the next apply would treat the record as new again. An existing record keeps its key.
    if (newId > 0 && m_card.key.toLongLong() <= 0) {
        m_card.key = QString::number(newId);
        table.edit();
        table.fieldByName(QStringLiteral("id"))->setValue(TJValue(newId));
        table.post();
    }
    selection.recordId = m_card.key;
    // Comes after the id is written, so that this write does not count as a change of the user's.
    // If applyToDB throws, neither this nor the reset of m_dirty is reached, and the changes
    // remain pending.
    table.resetChanges();
    m_dirty = false;
    m_card.updateCaption();
    m_card.fi->doAfterPost(this, &table);
    m_card.fi->setFormKey(this, m_card.key);
    if (reload)
        refreshCard();
    notifyLists();
    updateRights();
}

void TfmExchangePlanConverter::notifyLists()
{
    TCardContext::notifyRecordChanged(QStringLiteral("tbExchangePlanConverter"), m_card.key);
}

void TfmExchangePlanConverter::updateRights()
{
    if (!m_card.rights)
        return;
    // A record without a positive key needs the right to insert, a stored one the right to edit.
    // The first save moves the card from one to the other, which is why apply calls this at its
    // end.
    const bool canSave = m_card.rights->allowed(m_card.key.toLongLong() > 0 ? opEdit : opInsert);
    btApply->setEnabled(canSave);
    btOk->setEnabled(canSave);
}

void TfmExchangePlanConverter::closeEvent(QCloseEvent* event)
{
    m_card.closeEvent(event);
}

} // namespace zx

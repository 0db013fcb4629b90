/*
 * Edits the XML definition of a summary table: the fields that group it and the aggregates and
 * filter editors of its fields. The work is done on m_work, a copy parsed from the caller's text.
 * The selection filled by the source interface supplies the fields; check boxes in the grid write
 * through to m_rows, while groupings live in the tree's nodes alone. writeFields and
 * writeGroupings turn both back into m_work, and apply copies that to the caller. Code that
 * changes the tree must end in reduceX or refreshGrid, which keep one X field at most and the bold
 * captions right.
 */
#include "analysis/fmSummaryDialog.h"

#include "analysis/fmUserField.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/text/ValueXml.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/fmWhere.h"

#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace zx {

namespace {

const QString kSummaryFormName = QStringLiteral("TfmSummaryDialog");
// Field items in both views keep their alias under this role in column 0. Band rows and the three
// roots have none, and an empty alias is how the code tells them from fields.
constexpr int kSummaryAliasRole = Qt::UserRole + 1;
const QString kSummaryMime = QStringLiteral("application/x-zx-summary-field");
// Read once by the constructor, so setConnection has to come before the dialog is created. It is
// not owned here; when null, the selection gets no schema.
TJClient* g_summaryConnection = nullptr;

// Finds the child or adds an empty one, so the result can be used without a check. Mind that a
// mere lookup may therefore change the element.
TXmlElement& summaryNeed(TXmlElement& e, const QString& name)
{
    if (TXmlElement* c = e.child(name))
        return *c;
    return e.addChild(name);
}

// The first registered manager keeps the form's position. Without a manager the dialog still works
// but neither restores nor saves its layout.
TfmManager* summaryManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// Reading creates aggregate elements empty, and an empty one means the same
// as none: the settings-mode comparison looks past them.
QString withoutEmptyAggregates(const QString& text)
{
    // The match is on whole trimmed lines, so it relies on the written text putting an empty
    // element on a line of its own: "  <sum/>" is dropped, "<sum>1</sum>" stays.
    static const QStringList empty = {QStringLiteral("<sum/>"), QStringLiteral("<min/>"), QStringLiteral("<max/>"),
                                      QStringLiteral("<avg/>"), QStringLiteral("<cnt/>")};
    QStringList kept;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (!empty.contains(line.trimmed()))
            kept << line;
    return kept.join(QStringLiteral("\r\n"));
}

bool isDateTimeField(TFieldType t)
{
    return t == TFieldType::Date || t == TFieldType::Time || t == TFieldType::DateTime;
}

// The two views the fields travel between; a drag carries the alias and
// where it came from, a drop is the dialog's to judge.
class TSummaryTree : public QTreeWidget {
public:
    explicit TSummaryTree(QWidget* parent, bool fromGrid) : QTreeWidget(parent), m_fromGrid(fromGrid)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    }
    std::function<bool(const QTreeWidgetItem*)> canDrag;
    std::function<void(const QString& alias, bool fromGrid, QTreeWidgetItem* target)> dropped;

protected:
    void startDrag(Qt::DropActions) override
    {
        QTreeWidgetItem* item = currentItem();
        // Without a canDrag callback nothing can be dragged. The dialog's callbacks refuse roots,
        // band rows and grid fields that are already in the tree.
        if (!item || !canDrag || !canDrag(item))
            return;
        auto* mime = new QMimeData;
        // One letter for the origin, then the alias: QTY dragged from the grid travels as "GQTY",
        // from the tree as "TQTY". dropEvent takes it apart with at(0) and mid(1), so the two must
        // change together.
        mime->setData(kSummaryMime, (QString(m_fromGrid ? u'G' : u'T') + item->data(0, kSummaryAliasRole).toString())
                                        .toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // The base startDrag is not called, so the view does not remove the dragged item after a
        // move. Changing the tree is left to the dropped callback, which runs while exec is still
        // waiting.
        drag->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(kSummaryMime))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(kSummaryMime))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        const QString data = QString::fromUtf8(e->mimeData()->data(kSummaryMime));
        // The emptiness check also protects data.at(0) below when the drop carries some other
        // format.
        if (data.isEmpty() || !dropped)
            return;
        e->acceptProposedAction();
        // Null when the drop lands on empty space; dropOnTree gives that case a meaning of its
        // own.
        QTreeWidgetItem* target = itemAt(e->position().toPoint());
        Guarded([&] { dropped(data.mid(1), data.at(0) == u'G', target); });
    }

private:
    bool m_fromGrid;
};

} // namespace

// ---- Construction ---------------------------------------------------------------

TfmSummaryDialog::TfmSummaryDialog(QWidget* parent)
    : QDialog(parent), m_table(std::make_unique<TJTable>()), m_selection(std::make_unique<TSelection>())
{
    setObjectName(kSummaryFormName);
    m_table->setJClient(g_summaryConnection);
    m_selection->setTable(m_table.get());
    if (g_summaryConnection)
        m_selection->setSchema(&DatabaseStructureOf(*g_summaryConnection));
    buildForm();
    // The form has to be built by now, since the saved width is applied to its splitter. The width
    // is that of the left panel as formClose stored it; the grid gets the rest, but at least 300:
    // a 820 wide dialog with 260 stored gives 260 and 560.
    if (TfmManager* m = summaryManager()) {
        m->addForm(this);
        m->loadPosition(kSummaryFormName, this, true);
        const int width = m->getValue(kSummaryFormName, kSummaryFormName, QStringLiteral("Width"), 260).toInt();
        if (auto* splitter = findChild<QSplitter*>())
            splitter->setSizes({width, std::max(300, this->width() - width)});
    }
    TranslateComponent(this);
}

TfmSummaryDialog::~TfmSummaryDialog()
{
    // Undoes the constructor's addForm, so that the manager does not keep a pointer to a destroyed
    // dialog.
    if (TfmManager* m = summaryManager())
        m->deleteForm(this);
    // The selection goes before its table.
    m_selection.reset();
}

std::function<int(TfmSummaryDialog&)>& TfmSummaryDialog::execDialog()
{
    // Returned by reference, so the function can be replaced: a caller may drive the loaded dialog
    // by code instead of entering the modal loop.
    static std::function<int(TfmSummaryDialog&)> exec = [](TfmSummaryDialog& d) { return d.exec(); };
    return exec;
}

void TfmSummaryDialog::setConnection(TJClient* connection)
{
    g_summaryConnection = connection;
}

bool TfmSummaryDialog::execute(TXmlElement& definition, bool settingsMode)
{
    // The text serves twice: the dialog loads its own copy from it, and the final comparison uses
    // it. The result therefore says whether the definition differs now, not whether OK was
    // pressed; OK without a real change can return false.
    const QString before = TValueXml::write(definition);
    TfmSummaryDialog dialog;
    dialog.setCaller(&definition, settingsMode);
    dialog.loadDefinition(before);
    execDialog()(dialog);
    // The caller's document changes only by apply: on OK, or on "Да" when
    // settings mode asks on closing.
    return TValueXml::write(definition) != before;
}

void TfmSummaryDialog::setCaller(TXmlElement* definition, bool settingsMode)
{
    m_caller = definition;
    m_settingsMode = settingsMode;
}

void TfmSummaryDialog::buildForm()
{
    setWindowTitle(QStringLiteral("Сводная таблица"));
    resize(820, 520);
    auto* main = new QVBoxLayout(this);
    auto addEdit = [&](const QString& label, const char* name, std::function<void()> click) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(label, this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        row->addWidget(edit, 1);
        auto* button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        // The lambda must copy click, because it outlives the call to addEdit whose parameter it
        // is. Guarded keeps an Error thrown by the action from leaving the slot.
        connect(button, &QToolButton::clicked, this, [click] { Guarded(click); });
        row->addWidget(button);
        main->addLayout(row);
        return edit;
    };
    edSourceInterface = addEdit(QStringLiteral("Источник:"), "edSourceInterface", [this] { edSourceInterfaceClick(); });
    edUserFields =
        addEdit(QStringLiteral("Дополнительные поля:"), "edUserFields", [this] { edUserFieldsClick(); });
    edFilter = addEdit(QStringLiteral("Фильтр:"), "edFilter", [this] { edFilterClick(); });

    auto* splitter = new QSplitter(this);
    main->addWidget(splitter, 1);
    pnLeft = new QWidget(splitter);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    auto* left = new QHBoxLayout(pnLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto* tree = new TSummaryTree(pnLeft, false);
    trCustomizing = tree;
    trCustomizing->setObjectName(QStringLiteral("trCustomizing"));
    trCustomizing->setHeaderHidden(true);
    const QStyle* st = style();
    const QIcon rootIcons[] = {st->standardIcon(QStyle::SP_ArrowRight), st->standardIcon(QStyle::SP_ArrowDown),
                               st->standardIcon(QStyle::SP_FileDialogDetailedView)};
    const QString rootTexts[] = {Translate(QStringLiteral("X-группировка")), Translate(QStringLiteral("Y-группировка")),
                                 Translate(QStringLiteral("Дополнительно"))};
    // The roots must be created in the order of TRoot's values, as rootNode and rootOf convert
    // between a root and its top-level index.
    for (int i = 0; i < 3; ++i) {
        auto* root = new QTreeWidgetItem(trCustomizing, {rootTexts[i]});
        root->setIcon(0, rootIcons[i]);
    }
    left->addWidget(trCustomizing, 1);
    auto* moves = new QVBoxLayout;
    auto makeMove = [&](QStyle::StandardPixmap icon, const QString& hint, const char* name,
                        std::function<void()> click) {
        auto* b = new QToolButton(pnLeft);
        b->setObjectName(QLatin1String(name));
        b->setIcon(st->standardIcon(icon));
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, [click] { Guarded(click); });
        moves->addWidget(b);
        return b;
    };
    btTop = makeMove(QStyle::SP_ArrowUp, QStringLiteral("Включить в X-группировку"), "btTop", [this] { btTopClick(); });
    btUp = makeMove(QStyle::SP_ArrowUp, QStringLiteral("Переместить на уровень выше"), "btUp", [this] { btUpClick(); });
    btDown = makeMove(QStyle::SP_ArrowDown, QStringLiteral("Переместить на уровень ниже"), "btDown",
                      [this] { btDownClick(); });
    btBottom = makeMove(QStyle::SP_ArrowDown, QStringLiteral("Включить в дополнительную группировку"), "btBottom",
                        [this] { btBottomClick(); });
    moves->addSpacing(12);
    btLeft = makeMove(QStyle::SP_ArrowLeft, QStringLiteral("Добавить поле группировки"), "btLeft",
                      [this] { btLeftClick(); });
    btRight = makeMove(QStyle::SP_ArrowRight, QStringLiteral("Удалить поле группировки"), "btRight",
                       [this] { btRightClick(); });
    moves->addStretch();
    left->addLayout(moves);

    auto* grid = new TSummaryTree(splitter, true);
    grFields = grid;
    grFields->setObjectName(QStringLiteral("grFields"));
    grFields->setColumnCount(gcCount);
    grFields->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Сумма"), QStringLiteral("Максимум"),
                               QStringLiteral("Минимум"), QStringLiteral("Среднее"), QStringLiteral("Кол-во"),
                               QStringLiteral("Фильтр"), QStringLiteral("Группа"), QStringLiteral("alias")});
    grFields->setColumnHidden(gcBand, true);
    grFields->setColumnHidden(gcAlias, true);
    QHeaderView* header = grFields->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(gcCaption, QHeaderView::Stretch);
    for (int c = gcSum; c <= gcFilter; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, 72);
    }
    splitter->setStretchFactor(1, 1);

    tree->canDrag = [](const QTreeWidgetItem* item) { return item->parent() != nullptr; };
    tree->dropped = [this](const QString& alias, bool fromGrid, QTreeWidgetItem* target) {
        dropOnTree(alias, fromGrid, target);
    };
    // Refuses band rows, which have no alias, and fields already used for grouping, so a drag
    // cannot put one field into the tree twice.
    grid->canDrag = [this](const QTreeWidgetItem* item) {
        const QString alias = item->data(0, kSummaryAliasRole).toString();
        return !alias.isEmpty() && !fieldNode(alias);
    };
    // A grid field dropped back on the grid changes nothing; a tree field dropped here leaves the
    // grouping.
    grid->dropped = [this](const QString& alias, bool fromGrid, QTreeWidgetItem*) {
        if (!fromGrid)
            dropOnGrid(alias);
    };
    connect(grFields, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { gridDoubleClick(); }); });
    // This signal also fires when code changes an item's text, font or check state, which is why
    // fillFields and refreshGrid raise m_filling around their work.
    connect(grFields, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int col) { gridItemChanged(item, col); });

    auto* bottom = new QHBoxLayout;
    chbCount = new QCheckBox(QStringLiteral("Количество записей"), this);
    chbCount->setObjectName(QStringLiteral("chbCount"));
    bottom->addWidget(chbCount);
    bottom->addStretch();
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    main->addLayout(bottom);
    // Push buttons in a QDialog are auto-default by themselves. With that off and no default
    // button set, Enter does not close the dialog by accident.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    connect(btOk, &QPushButton::clicked, this, [this] {
        // If apply throws, accept is skipped and the dialog stays open with the user's choices
        // intact.
        if (Guarded([this] { apply(); }))
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { ShowFormHelp(this); });
}

// ---- Loading --------------------------------------------------------------------

void TfmSummaryDialog::loadDefinition(const QString& text)
{
    // From here on the edits go to this parsed copy; the caller's element is not touched before
    // apply.
    m_work = TValueXml::read(text);
    const QString name = m_work.childText(QStringLiteral("sourceInterface"));
    m_source = TfmManager::findFmInterface(name);
    if (!m_source)
        throw Error(QStringLiteral("FmInterface \"%1\" not found.").arg(name));
    // Created in this order when missing, so that a new definition that
    // passes the dialog unchanged still reads back the same.
    for (const char* element : {"summary", "filterEditors", "xGrouping", "yGrouping", "additionalGrouping", "count"})
        summaryNeed(m_work, QLatin1String(element));
    // The order matters: the filter text and the fields need the prepared selection, fillTree
    // looks its aliases up in the columns fillFields collects, and its closing refreshGrid marks
    // rows that must already exist.
    prepareSelection();
    edSourceInterface->setText(m_source->Caption);
    showUserFields();
    showFilter();
    fillFields();
    fillTree();
    chbCount->setChecked(m_work.childText(QStringLiteral("count")).trimmed() == u"1");
    // A stored definition may lack elements the dialog writes, or hold them
    // in another order: the dialog's own writing of it is the baseline.
    const TXmlElement loaded = m_work;
    writeFields();
    writeGroupings();
    // Writing walks the known fields only, so stored entries for aliases the selection lacks
    // disappear here just as they will on closing. Their loss is thus not mistaken for a change by
    // the user.
    m_unchanged = withoutEmptyAggregates(TValueXml::write(m_work));
    // Puts back the content as it was loaded; the rewriting above was needed for the baseline text
    // alone.
    m_work = loaded;
}

void TfmSummaryDialog::prepareSelection()
{
    // This runs again after the user fields were edited, so the statement is rebuilt from nothing:
    // first the columns of the entity, then the user fields on top of them.
    m_selection->clear();
    if (m_source->OnFormCreate) {
        // No form: the entity fills the statement exactly as for its list.
        TFmCreateArgs args{m_selection.get(), nullptr};
        m_source->OnFormCreate(args);
    }
    try {
        m_selection->loadUserFields(summaryNeed(m_work, QStringLiteral("userFields")));
    } catch (const Error& e) {
        // Drops whatever was loaded before the failure, so the dialog goes on with the entity's
        // own columns after the warning instead of a half-loaded set.
        m_selection->removeUserFields();
        ShowWarningFmt(QStringLiteral("Ошибка загрузки дополнительных полей. %"), {e.message()});
    }
    m_table->close();
    m_table->setSqlText(m_selection->getSQL());
    // fillFields takes the data types from this table's fields to decide which aggregates to
    // offer, so the new statement must be prepared before it runs.
    m_table->prepare(30);
}

void TfmSummaryDialog::showUserFields()
{
    QStringList names;
    for (const TXmlElement& f : summaryNeed(m_work, QStringLiteral("userFields")).children) {
        const QString group = f.childText(QStringLiteral("group"));
        const QString caption = f.childText(QStringLiteral("caption"));
        // A field with a group is shown as group.caption, so group "Cost" and caption "Net" next
        // to an ungrouped "Note" read "Cost.Net, Note".
        names << (group.isEmpty() ? caption : group + u'.' + caption);
    }
    edUserFields->setText(names.join(QStringLiteral(", ")));
}

void TfmSummaryDialog::showFilter()
{
    QString text = m_selection->getFilterText(summaryNeed(m_work, QStringLiteral("filter")));
    // The pair goes first; replacing the single characters first would leave two spaces for one
    // line break.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    edFilter->setText(text);
}

void TfmSummaryDialog::fillFields()
{
    // Pointers from row() and column() point into these two lists and do not survive this rebuild.
    m_columns.clear();
    m_rows.clear();
    for (int i = 0; i < m_selection->getColumnCount(); ++i) {
        const TSelectionColumn* c = m_selection->getColumn(i);
        // A column without a caption gets neither a grid row nor an entry in m_columns, so it
        // cannot be grouped by either. Because id counts selection columns, gaps appear: captions
        // at positions 0 and 2 give ids 1 and 3.
        if (c->caption.isEmpty())
            continue;
        m_columns.push_back({c->alias, c->band.isEmpty() ? c->caption : c->band + u'.' + c->caption});
        TFieldRow r;
        r.id = i + 1;
        r.alias = c->alias;
        r.band = c->band;
        r.caption = c->caption;
        if (const TField* f = m_table->findField(c->alias)) {
            // sum_enabled also governs the average and max_enabled also the minimum. A numeric
            // field thus offers all four, a date or time field just maximum and minimum; the count
            // is offered regardless of type.
            r.sum_enabled = isNumericField(f->dataType()) ? 1 : 0;
            r.max_enabled = isNumericField(f->dataType()) || isDateTimeField(f->dataType()) ? 1 : 0;
        }
        m_rows.push_back(r);
    }
    // Flags come back as stored, also where the type now disables them.
    for (const TXmlElement& fld : summaryNeed(m_work, QStringLiteral("summary")).children) {
        TFieldRow* r = row(fld.childText(QStringLiteral("name")));
        if (!r)
            continue;
        auto on = [&](const char* name) { return fld.childText(QLatin1String(name)).trimmed() == u"1" ? 1 : 0; };
        // A flag is raised but never lowered here, so repeated entries for one field add up: one
        // with sum and another with cnt leave both set.
        r->sum = on("sum") ? 1 : r->sum;
        r->max = on("max") ? 1 : r->max;
        r->min = on("min") ? 1 : r->min;
        r->avg = on("avg") ? 1 : r->avg;
        r->cnt = on("cnt") ? 1 : r->cnt;
    }
    for (const TXmlElement& fld : summaryNeed(m_work, QStringLiteral("filterEditors")).children)
        if (TFieldRow* r = row(fld.text.trimmed()))
            r->filter = 1;

    // m_rows is already complete, so gridItemChanged must ignore the signals that building the
    // items sends.
    m_filling = true;
    grFields->clear();
    const bool bands = m_selection->hasBands();
    std::map<QString, QTreeWidgetItem*, std::less<>> bandItems;
    if (bands) {
        QStringList names;
        // Gathered from the same rows that are placed below, so bandItems has a parent for each of
        // them. Fields without a band end up under an item with an empty caption.
        for (const TFieldRow& r : m_rows)
            if (!names.contains(r.band))
                names << r.band;
        names.sort(Qt::CaseInsensitive);
        for (const QString& b : names) {
            auto* item = new QTreeWidgetItem(grFields, {b});
            item->setFlags(Qt::ItemIsEnabled);
            QFont font = item->font(0);
            font.setItalic(true);
            item->setFont(0, font);
            bandItems[b] = item;
        }
    }
    for (const TFieldRow& r : m_rows) {
        auto* item = bands ? new QTreeWidgetItem(bandItems[r.band]) : new QTreeWidgetItem(grFields);
        item->setText(gcCaption, r.caption);
        item->setText(gcBand, r.band);
        item->setText(gcAlias, r.alias);
        item->setData(0, kSummaryAliasRole, r.alias);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        auto put = [&](TGridColumn column, int value, bool enabled) {
            // A disabled aggregate has no check box at all: nothing drawn,
            // nothing to click.
            if (enabled)
                item->setCheckState(column, value ? Qt::Checked : Qt::Unchecked);
        };
        put(gcSum, r.sum, r.sum_enabled == 1);
        put(gcMax, r.max, r.max_enabled == 1);
        put(gcMin, r.min, r.max_enabled == 1);
        put(gcAvg, r.avg, r.sum_enabled == 1);
        put(gcCnt, r.cnt, true);
        put(gcFilter, r.filter, true);
    }
    grFields->expandAll();
    m_filling = false;
    if (!m_rows.empty())
        focusGridField(m_rows.front().alias);
}

void TfmSummaryDialog::fillTree()
{
    // takeChildren hands over ownership of the detached items, so they have to be deleted here.
    // The roots themselves stay.
    for (int i = 0; i < 3; ++i)
        qDeleteAll(rootNode(TRoot(i))->takeChildren());
    // The X grouping is a single alias in the element's own text, while the other two groupings
    // hold a list of fld children.
    const QString x = m_work.childText(QStringLiteral("xGrouping")).trimmed();
    if (!x.isEmpty())
        if (const TGroupColumn* c = column(x))
            addGroupNode(rootNode(rootX), c);
    // Unknown aliases are skipped, and a field already placed is not added again. As X is filled
    // first, then Y, then the additional group, an alias stored in both X and Y shows up in X
    // alone.
    for (const auto& [element, root] :
         {std::pair{QStringLiteral("yGrouping"), rootY}, std::pair{QStringLiteral("additionalGrouping"), rootAdditional}})
        for (const TXmlElement& fld : summaryNeed(m_work, element).children)
            if (const TGroupColumn* c = column(fld.text.trimmed()))
                if (!fieldNode(c->alias))
                    addGroupNode(rootNode(root), c);
    trCustomizing->expandAll();
    refreshGrid();
}

// ---- Lookups --------------------------------------------------------------------

TfmSummaryDialog::TFieldRow* TfmSummaryDialog::row(const QString& alias)
{
    // Null for an unknown or empty alias that no row has; callers rely on that to skip band rows
    // and stale entries.
    for (TFieldRow& r : m_rows)
        if (IsSameText(r.alias, alias))
            return &r;
    return nullptr;
}

const TGroupColumn* TfmSummaryDialog::column(const QString& alias) const
{
    for (const TGroupColumn& c : m_columns)
        if (IsSameText(c.alias, alias))
            return &c;
    return nullptr;
}

QTreeWidgetItem* TfmSummaryDialog::rootNode(TRoot root) const
{
    return trCustomizing->topLevelItem(int(root));
}

QStringList TfmSummaryDialog::aliasesUnder(TRoot root) const
{
    QStringList out;
    QTreeWidgetItem* node = rootNode(root);
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->data(0, kSummaryAliasRole).toString();
    return out;
}

QTreeWidgetItem* TfmSummaryDialog::fieldNode(const QString& alias) const
{
    // Searching all three groups makes this the test for "already used for grouping" as well as
    // the lookup of the node to move or delete.
    for (int r = 0; r < 3; ++r) {
        QTreeWidgetItem* node = rootNode(TRoot(r));
        for (int i = 0; i < node->childCount(); ++i)
            if (IsSameText(node->child(i)->data(0, kSummaryAliasRole).toString(), alias))
                return node->child(i);
    }
    return nullptr;
}

QTreeWidgetItem* TfmSummaryDialog::gridItem(const QString& alias) const
{
    // The iterator visits nested items too, so the search works the same with and without band
    // rows.
    for (QTreeWidgetItemIterator it(grFields); *it; ++it)
        if (IsSameText((*it)->data(0, kSummaryAliasRole).toString(), alias))
            return *it;
    return nullptr;
}

QTreeWidgetItem* TfmSummaryDialog::addGroupNode(QTreeWidgetItem* parent, const TGroupColumn* c)
{
    // The node is appended without looking for a duplicate, so callers check fieldNode first. They
    // must also follow up with reduceX or refreshGrid.
    if (!c)
        throw Error(QStringLiteral("col is not specified (TfmSummaryDialog.addGroupNode)."));
    auto* node = new QTreeWidgetItem(parent, {c->displayText});
    node->setData(0, kSummaryAliasRole, c->alias);
    node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    return node;
}

void TfmSummaryDialog::focusTreeField(const QString& alias)
{
    trCustomizing->setCurrentItem(fieldNode(alias));
}

void TfmSummaryDialog::focusGridField(const QString& alias)
{
    grFields->setCurrentItem(gridItem(alias));
}

bool TfmSummaryDialog::isBold(const QString& alias) const
{
    const QTreeWidgetItem* item = gridItem(alias);
    return item && item->font(gcCaption).bold();
}

QTreeWidgetItem* TfmSummaryDialog::focusedTreeField() const
{
    QTreeWidgetItem* node = trCustomizing->currentItem();
    // A focused root counts as no choice, so the move buttons never act on the three fixed nodes.
    return node && node->parent() ? node : nullptr;
}

QString TfmSummaryDialog::focusedGridAlias() const
{
    const QTreeWidgetItem* item = grFields->currentItem();
    return item ? item->data(0, kSummaryAliasRole).toString() : QString();
}

TfmSummaryDialog::TRoot TfmSummaryDialog::rootOf(const QTreeWidgetItem* node) const
{
    // One step up is enough because the tree has two levels: roots and the fields directly below
    // them.
    const QTreeWidgetItem* root = node->parent() ? node->parent() : node;
    return TRoot(trCustomizing->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(root)));
}

bool TfmSummaryDialog::setFlag(const QString& alias, TGridColumn column, bool on)
{
    QTreeWidgetItem* item = gridItem(alias);
    // A null check state means the cell has no check box, as for an aggregate the field's type
    // does not allow. Otherwise the change reaches m_rows through gridItemChanged.
    if (!item || item->data(column, Qt::CheckStateRole).isNull())
        return false;
    item->setCheckState(column, on ? Qt::Checked : Qt::Unchecked);
    return true;
}

void TfmSummaryDialog::gridItemChanged(QTreeWidgetItem* item, int col)
{
    if (m_filling)
        return;
    TFieldRow* r = row(item->data(0, kSummaryAliasRole).toString());
    // Band rows have no matching field row, and changes in cells without a check box, such as the
    // caption, carry no flag to store.
    if (!r || item->data(col, Qt::CheckStateRole).isNull())
        return;
    const int v = item->checkState(col) == Qt::Checked ? 1 : 0;
    switch (col) {
    case gcSum: r->sum = v; break;
    case gcMax: r->max = v; break;
    case gcMin: r->min = v; break;
    case gcAvg: r->avg = v; break;
    case gcCnt: r->cnt = v; break;
    case gcFilter: r->filter = v; break;
    default: break;
    }
}

void TfmSummaryDialog::refreshGrid()
{
    // The former value is restored rather than cleared, so a call made during filling would not
    // end the suppression early. It is needed since setFont raises itemChanged too.
    const bool filling = m_filling;
    m_filling = true;
    for (QTreeWidgetItemIterator it(grFields); *it; ++it) {
        const QString alias = (*it)->data(0, kSummaryAliasRole).toString();
        if (alias.isEmpty())
            continue;
        QFont font = (*it)->font(gcCaption);
        // Bold marks a field that is in the grouping tree at this moment, so this has to run after
        // each change to the tree.
        font.setBold(fieldNode(alias) != nullptr);
        (*it)->setFont(gcCaption, font);
    }
    m_filling = filling;
}

// ---- Moves ----------------------------------------------------------------------

void TfmSummaryDialog::moveTo(QTreeWidgetItem* node, QTreeWidgetItem* parent, int index)
{
    // Taking the current node out makes the view move its focus elsewhere; remembering it lets
    // repeated clicks keep moving the same field.
    const bool current = trCustomizing->currentItem() == node;
    node->parent()->removeChild(node);
    // The index applies to the list after the node has left it: moving A from 0 to 1 in A, B, C
    // gives B, A, C. The clamp lets callers pass the old child count for "at the end", even within
    // the same parent.
    parent->insertChild(std::clamp(index, 0, parent->childCount()), node);
    parent->setExpanded(true);
    if (current)
        trCustomizing->setCurrentItem(node);
}

void TfmSummaryDialog::reduceX(QTreeWidgetItem* moved)
{
    QTreeWidgetItem* x = rootNode(rootX);
    // X may hold one field. When a second arrives, the moved one stays and the earlier one goes to
    // the end of Y: with A in X, moving B there leaves B in X and A last in Y.
    if (x->childCount() >= 2) {
        QList<QTreeWidgetItem*> others;
        // Collected first, because moveTo changes the child list this loop walks.
        for (int i = 0; i < x->childCount(); ++i)
            if (x->child(i) != moved)
                others << x->child(i);
        for (QTreeWidgetItem* o : others)
            moveTo(o, rootNode(rootY), rootNode(rootY)->childCount());
    }
    refreshGrid();
}

namespace {

void askToChooseField()
{
    ShowInfo(QStringLiteral(
        "Выберите поле и выполните действие еще раз, либо перетащите мышью поле на новую позицию."));
}

} // namespace

void TfmSummaryDialog::btTopClick()
{
    QTreeWidgetItem* node = focusedTreeField();
    if (!node)
        return askToChooseField();
    if (rootOf(node) == rootX)
        return;
    moveTo(node, rootNode(rootX), rootNode(rootX)->childCount());
    reduceX(node);
}

void TfmSummaryDialog::btUpClick()
{
    QTreeWidgetItem* node = focusedTreeField();
    if (!node)
        return askToChooseField();
    const TRoot root = rootOf(node);
    if (root == rootX)
        return;
    QTreeWidgetItem* parent = node->parent();
    const int index = parent->indexOfChild(node);
    // Within a group the field trades places with the one above. The first field goes to the end
    // of the group before; from Y that is X, and reduceX then sends the former X field to the end
    // of Y.
    if (index > 0)
        moveTo(node, parent, index - 1);
    else
        moveTo(node, rootNode(TRoot(root - 1)), rootNode(TRoot(root - 1))->childCount());
    reduceX(node);
}

void TfmSummaryDialog::btDownClick()
{
    QTreeWidgetItem* node = focusedTreeField();
    if (!node)
        return askToChooseField();
    const TRoot root = rootOf(node);
    QTreeWidgetItem* parent = node->parent();
    const int index = parent->indexOfChild(node);
    // The mirror of btUpClick: the last field of a group becomes the first of the next one, and
    // the last additional field stays where it is. The X field moves straight down to the head of
    // Y and leaves X empty.
    if (index < parent->childCount() - 1)
        moveTo(node, parent, index + 1);
    else if (root != rootAdditional)
        moveTo(node, rootNode(TRoot(root + 1)), 0);
    reduceX(node);
}

void TfmSummaryDialog::btBottomClick()
{
    QTreeWidgetItem* node = focusedTreeField();
    if (!node)
        return askToChooseField();
    if (rootOf(node) == rootAdditional)
        return;
    moveTo(node, rootNode(rootAdditional), rootNode(rootAdditional)->childCount());
    reduceX(node);
}

void TfmSummaryDialog::btRightClick()
{
    QTreeWidgetItem* node = focusedTreeField();
    if (!node) {
        ShowInfo(QStringLiteral("Выберите поле и выполните действие еще раз, либо перетащите мышью поле на таблицу "
                                "вычисляемых полей."));
        return;
    }
    // Deleting the item also detaches it from the tree. The field keeps its grid row and
    // aggregates and just loses its bold caption.
    delete node;
    refreshGrid();
}

void TfmSummaryDialog::btLeftClick()
{
    const QString alias = focusedGridAlias();
    // A focused band row has an empty alias and is answered with the same hint as no focus at all.
    const TGroupColumn* c = alias.isEmpty() ? nullptr : column(alias);
    if (!c) {
        ShowInfo(QStringLiteral("Выберите поле и выполните действие еще раз, либо перетащите мышью поле в дерево полей "
                                "группировки."));
        return;
    }
    if (fieldNode(alias)) {
        ShowInfo(QStringLiteral("Данное поле уже содержится в дереве полей группировки."));
        return;
    }
    // New fields go to the end of Y, so reduceX has nothing to push out here and serves to refresh
    // the bold captions.
    QTreeWidgetItem* node = addGroupNode(rootNode(rootY), c);
    rootNode(rootY)->setExpanded(true);
    reduceX(node);
}

void TfmSummaryDialog::gridDoubleClick()
{
    const QString alias = focusedGridAlias();
    // A double click toggles: a grouped field is taken out of the tree, any other goes the way of
    // btLeftClick, including its hint for a band row.
    if (QTreeWidgetItem* node = alias.isEmpty() ? nullptr : fieldNode(alias)) {
        delete node;
        refreshGrid();
        return;
    }
    btLeftClick();
}

void TfmSummaryDialog::dropOnTree(const QString& alias, bool fromGrid, QTreeWidgetItem* target)
{
    // A drop on the empty area counts as a drop on the additional group.
    if (!target)
        target = rootNode(rootAdditional);
    QTreeWidgetItem* node = fieldNode(alias);
    if (fromGrid) {
        const TGroupColumn* c = column(alias);
        if (!c || node)
            return;
        // A grid field dropped on another field joins that field's group at its end; the exact
        // place matters just for drags within the tree.
        QTreeWidgetItem* parent = target->parent() ? target->parent() : target;
        node = addGroupNode(parent, c);
        parent->setExpanded(true);
    } else {
        if (!node || node == target)
            return;
        if (QTreeWidgetItem* parent = target->parent()) {
            // Before the target as the list stands once the field has left it.
            const bool current = trCustomizing->currentItem() == node;
            // Removal comes before indexOfChild on purpose: dragging A onto C in A, B, C leaves B,
            // C, where C has index 1, giving B, A, C. An index taken earlier would put A behind C.
            node->parent()->removeChild(node);
            parent->insertChild(parent->indexOfChild(target), node);
            if (current)
                trCustomizing->setCurrentItem(node);
        }
        else
            moveTo(node, target, target->childCount());
    }
    // A drop into X may have made two fields there; the dropped one wins, even over the field it
    // was dropped on.
    reduceX(node);
}

void TfmSummaryDialog::dropOnGrid(const QString& alias)
{
    // Deleting null does nothing, so an alias that is no longer in the tree needs no check.
    delete fieldNode(alias);
    refreshGrid();
}

// ---- Writing and applying -------------------------------------------------------

void TfmSummaryDialog::writeFields()
{
    summaryNeed(m_work, QStringLiteral("count")).text = chbCount->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // loadDefinition has already created both elements, so neither lookup adds a child while the
    // other's reference is in use.
    TXmlElement& summary = summaryNeed(m_work, QStringLiteral("summary"));
    TXmlElement& filters = summaryNeed(m_work, QStringLiteral("filterEditors"));
    summary.children.clear();
    summary.text.clear();
    filters.children.clear();
    filters.text.clear();
    for (const TFieldRow& r : m_rows) {
        // Fields without an aggregate get no entry. One with sum and count on is written as a fld
        // with name, sum = 1 and cnt = 1; the fixed order of the flags keeps the text comparable
        // with m_unchanged.
        if (r.sum + r.avg + r.max + r.min + r.cnt > 0) {
            TXmlElement& fld = summary.addChild(QStringLiteral("fld"));
            fld.addChild(QStringLiteral("name"), r.alias);
            for (const auto& [flag, name] : {std::pair{r.sum, "sum"}, std::pair{r.avg, "avg"}, std::pair{r.max, "max"},
                                             std::pair{r.min, "min"}, std::pair{r.cnt, "cnt"}})
                if (flag == 1)
                    fld.addChild(QLatin1String(name), QStringLiteral("1"));
        }
        if (r.filter == 1)
            filters.addChild(QStringLiteral("fld"), r.alias);
    }
}

void TfmSummaryDialog::writeGroupings()
{
    const QStringList x = aliasesUnder(rootX);
    // The element holds a single alias, which suffices as reduceX leaves one field in X at most.
    summaryNeed(m_work, QStringLiteral("xGrouping")).text = x.isEmpty() ? QString() : x.front();
    for (const auto& [name, root] :
         {std::pair{QStringLiteral("yGrouping"), rootY}, std::pair{QStringLiteral("additionalGrouping"), rootAdditional}}) {
        TXmlElement& e = summaryNeed(m_work, name);
        e.children.clear();
        e.text.clear();
        // The order of the nodes under the root becomes the order of the grouping levels, and
        // fillTree restores it from there.
        for (const QString& alias : aliasesUnder(root))
            e.addChild(QStringLiteral("fld"), alias);
    }
}

void TfmSummaryDialog::apply()
{
    // Checked before anything is written, so a refusal leaves both m_work and the caller's
    // definition as they were.
    if (rootNode(rootY)->childCount() == 0)
        RaiseError(QStringLiteral("Вертикальная группировка должна содержать минимум одно поле."));
    writeFields();
    writeGroupings();
    if (m_caller)
        *m_caller = TValueXml::read(TValueXml::write(m_work));
}

bool TfmSummaryDialog::formClose()
{
    // After OK the changes are already applied, and outside settings mode cancelling simply drops
    // them, so neither case asks.
    if (m_settingsMode && m_caller && result() != QDialog::Accepted) {
        writeFields();
        writeGroupings();
        // User fields and filter are edited directly in m_work, so together with the two writes
        // above this comparison covers them as well.
        if (m_unchanged != withoutEmptyAggregates(TValueXml::write(m_work))) {
            switch (AskYesNoCancel(QStringLiteral("Применить изменения?"))) {
            case idYes:
                // If the definition cannot be applied, for instance with an empty Y group, closing
                // is called off so the user can correct it.
                if (!Guarded([this] { apply(); }))
                    return false;
                m_appliedOnClose = true;
                break;
            case idNo:
                break;
            default:
                return false;
            }
        }
    }
    // Reached when closing really goes ahead; a cancelled close saves nothing.
    if (TfmManager* m = summaryManager()) {
        m->savePosition(kSummaryFormName, this);
        m->putValue(kSummaryFormName, kSummaryFormName, QStringLiteral("Width"), pnLeft->width());
    }
    return true;
}

void TfmSummaryDialog::done(int r)
{
    // Keeps a repeated call during closing from asking and saving twice. Nothing here clears the
    // flag again, which fits execute making a new dialog for each run.
    if (m_closing)
        return;
    // formClose reads result() to tell OK from the other ways of closing, so the result must be
    // set before it is called.
    setResult(r);
    if (!formClose())
        return;
    m_closing = true;
    QDialog::done(r);
}

// ---- The editors of the definition's parts ---------------------------------------

void TfmSummaryDialog::edUserFieldsClick()
{
    if (!TfmUserField::execute(summaryNeed(m_work, QStringLiteral("userFields")), m_table.get(), QString()))
        return;
    // The lists and the tree are rebuilt from m_work below, so the current ticks and groupings
    // must be stored there first or they would be lost. Groupings by a field that is gone then
    // drop out, because fillTree finds no column for them.
    writeFields();
    writeGroupings();
    prepareSelection();
    // The filter loses the conditions on fields the selection no longer has.
    m_selection->cleanFilter(summaryNeed(m_work, QStringLiteral("filter")));
    showUserFields();
    fillFields();
    fillTree();
    showFilter();
}

void TfmSummaryDialog::edFilterClick()
{
    // The editor works on the filter element inside m_work, so the caller sees the new conditions
    // after apply and not before.
    if (TfmWhere::editFilter(summaryNeed(m_work, QStringLiteral("filter")), m_table.get(), QString()))
        showFilter();
}

void TfmSummaryDialog::edSourceInterfaceClick()
{
    // Opens the source for the user; the definition keeps its sourceInterface.
    if (m_source)
        m_source->open({}, QStringLiteral("0"), true);
}

} // namespace zx

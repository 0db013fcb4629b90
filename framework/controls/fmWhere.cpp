/*
 * Edits a grid's filter in a dialog: a tree of bands, columns and one additional condition on the
 * left, the page of the current node on the right. prepare() must come first; it loads the filter
 * into m_filter, the working copy the pages read and write. On a change of node, focusNode writes
 * the page being left with storeNode and fills the next with showNode. Value lists are loaded when
 * their tab is first shown for a column. save() turns the working copy into m_result, and
 * editFilter hands that back to the caller, so an abandoned dialog leaves the element untouched.
 */
#include "framework/controls/fmWhere.h"

#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/SqlHighlighter.h"
#include "framework/controls/dxGridManager.h"
#include "framework/controls/fmUserFieldsMap.h"
#include "framework/controls/frWhereCondition.h"

#include "core/data/JTable.h"
#include "core/gui/Clipboard.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

constexpr int kWhereKindRole = Qt::UserRole;
// Holds the column alias on a column node and the band name on a band node; nodeAlias and nodeBand
// read the same role, so the kind must be known first.
constexpr int kNameRole = Qt::UserRole + 1;

const QString kWhereFormName = QStringLiteral("fmWhere");

TfmManager* whereManager()
{
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

TSelection* whereSelectionOf(TJTable* table)
{
    return table ? dynamic_cast<TSelection*>(table->selection) : nullptr;
}

// Double click and Enter move the selected values to the other list.
class TListKeys : public QObject {
public:
    TListKeys(QObject* parent, std::function<void()> move) : QObject(parent), m_move(std::move(move)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_move();
                // Swallows the key. Passed on, Enter could reach the dialog and press its default
                // button, closing the window instead of moving values.
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_move;
};

std::vector<int> selectedRows(const QListWidget* list)
{
    std::vector<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows.push_back(list->row(item));
    // selectedItems() promises no order, while moveValues needs ascending rows to erase from the
    // end.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// ---- Entry points ------------------------------------------------------------------

bool TfmWhere::editFilter(TXmlElement& element, TJTable* gridTable, const QString& alias)
{
    const QString before = element.toXml().trimmed();
    TfmWhere dialog;
    dialog.prepare(element, gridTable, alias);
    dialog.exec();
    // Asked instead of the result of exec(): OK saves, but so does answering Yes to the question
    // on Cancel, and that path ends in a rejected dialog.
    if (!dialog.saved())
        return false;
    element = dialog.result();
    // Saving without a real change gives false, so editGridFilter then neither sets the filter nor
    // calls OnFilterChange.
    return element.toXml().trimmed() != before;
}

bool TfmWhere::editGridFilter(TdxGridManager& manager, const QString& fieldName)
{
    TXmlElement filter = manager.filterXml();
    if (!editFilter(filter, manager.getTable(), fieldName))
        return false;
    manager.setFilterXml(filter);
    if (manager.OnFilterChange)
        manager.OnFilterChange(&manager);
    return true;
}

QString TfmWhere::filterLineText(TdxGridManager& manager)
{
    TSelection* selection = whereSelectionOf(manager.getTable());
    return selection ? selection->getFilterText(manager.filterXml()) : QString();
}

void TfmWhere::install()
{
    TdxGridManager::setFilterEditor([](TdxGridManager& manager, TXmlElement& filter, const QString& fieldName) {
        // The header menu calls straight from Qt's event loop.
        bool changed = false;
        // changed is set only once editFilter has returned, so an error on the way counts as no
        // change.
        Guarded([&] { changed = editFilter(filter, manager.getTable(), fieldName); });
        return changed;
    });
}

// ---- Construction ------------------------------------------------------------------

TfmWhere::TfmWhere(QWidget* parent) : QDialog(parent)
{
    setObjectName(kWhereFormName);
    setWindowTitle(QStringLiteral("Фильтрация таблицы"));
    resize(760, 480);

    TreeView = new QTreeWidget;
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setMinimumWidth(160);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 4, 4, 4);
    lbTop = new QLabel(QStringLiteral("Фильтрация"));
    lbTop->setObjectName(QStringLiteral("lbTop"));
    QFont bold = lbTop->font();
    bold.setBold(true);
    lbTop->setFont(bold);
    btClear = new QToolButton;
    btClear->setObjectName(QStringLiteral("btClear"));
    btClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    btClear->setToolTip(QStringLiteral("Снять фильтрацию"));
    lbPicture = new QLabel;
    lbPicture->setObjectName(QStringLiteral("lbPicture"));
    headerLayout->addWidget(lbPicture);
    headerLayout->addWidget(lbTop, 1);
    headerLayout->addWidget(btClear);

    pnMain = new QStackedWidget;
    pnGroup = new QPlainTextEdit;
    pnGroup->setObjectName(QStringLiteral("pnGroup"));
    pnGroup->setReadOnly(true);
    {
        QPalette p = pnGroup->palette();
        p.setColor(QPalette::Base, TfmManager::windowColor().darker(106));
        pnGroup->setPalette(p);
    }
    pnMain->addWidget(pnGroup);

    // The condition page.
    pnField = new QTabWidget;
    pnField->setObjectName(QStringLiteral("pnField"));
    tsCondition = new QWidget;
    tsCondition->setObjectName(QStringLiteral("tsCondition"));
    auto* condLayout = new QVBoxLayout(tsCondition);
    condLayout->addWidget(new QLabel(QStringLiteral("Включать записи со значениями поля:")));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* framesHost = new QWidget;
    m_framesLayout = new QVBoxLayout(framesHost);
    m_framesLayout->setContentsMargins(0, 0, 0, 0);
    m_andOr = new QWidget;
    auto* andOrLayout = new QHBoxLayout(m_andOr);
    andOrLayout->setContentsMargins(0, 0, 0, 0);
    rbAnd = new QRadioButton(QStringLiteral("И"));
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbOr = new QRadioButton(QStringLiteral("ИЛИ"));
    rbOr->setObjectName(QStringLiteral("rbOr"));
    rbAnd->setChecked(true);
    andOrLayout->addWidget(rbAnd);
    andOrLayout->addWidget(rbOr);
    andOrLayout->addStretch();
    btAdd = new QPushButton(QStringLiteral("Добавить"));
    btAdd->setObjectName(QStringLiteral("btAdd"));
    m_framesLayout->addWidget(m_andOr);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(btAdd);
    addRow->addStretch();
    m_framesLayout->addLayout(addRow);
    m_framesLayout->addStretch();
    scroll->setWidget(framesHost);
    condLayout->addWidget(scroll, 1);
    // Tab order matters: condition is 0, list 1 and dictionary 2, and both currentTabChanged and
    // showNode address the last two by these numbers.
    pnField->addTab(tsCondition, QStringLiteral("Условие"));

    tsList = makeListPage(m_list, QStringLiteral("edListType"), QStringLiteral("grList1"), QStringLiteral("grList2"));
    tsList->setObjectName(QStringLiteral("tsList"));
    edListType = m_list.type;
    grList1 = m_list.list1;
    grList2 = m_list.list2;
    pnField->addTab(tsList, QStringLiteral("Список"));
    tsDict = makeListPage(m_dict, QStringLiteral("edDictType"), QStringLiteral("grDict1"), QStringLiteral("grDict2"));
    tsDict->setObjectName(QStringLiteral("tsDict"));
    edDictType = m_dict.type;
    grDict1 = m_dict.list1;
    grDict2 = m_dict.list2;
    pnField->addTab(tsDict, QStringLiteral("Справочник"));
    pnMain->addWidget(pnField);

    // The additional condition.
    pnSQL = new QWidget;
    pnSQL->setObjectName(QStringLiteral("pnSQL"));
    auto* sqlLayout = new QVBoxLayout(pnSQL);
    auto* bar = new QHBoxLayout;
    btSQLField = new QToolButton;
    btSQLField->setObjectName(QStringLiteral("btSQLField"));
    btSQLField->setText(QStringLiteral("Поле..."));
    btSQLField->setPopupMode(QToolButton::InstantPopup);
    btSQLPaste = new QPushButton(QStringLiteral("Вставить"));
    btSQLPaste->setObjectName(QStringLiteral("btSQLPaste"));
    btSQLCopy = new QPushButton(QStringLiteral("Копировать"));
    btSQLCopy->setObjectName(QStringLiteral("btSQLCopy"));
    btSQLCheck = new QPushButton(QStringLiteral("Проверка"));
    btSQLCheck->setObjectName(QStringLiteral("btSQLCheck"));
    bar->addWidget(btSQLField);
    bar->addWidget(btSQLPaste);
    bar->addWidget(btSQLCopy);
    bar->addWidget(btSQLCheck);
    bar->addStretch();
    edSQL = new QPlainTextEdit;
    edSQL->setObjectName(QStringLiteral("edSQL"));
    new TSqlHighlighter(edSQL->document());
    sqlLayout->addLayout(bar);
    sqlLayout->addWidget(edSQL, 1);
    pnMain->addWidget(pnSQL);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(header);
    rightLayout->addWidget(pnMain, 1);

    auto* splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(TreeView);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});

    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem*) { Guarded([this, now] { focusNode(now); }); });
    connect(btClear, &QToolButton::clicked, this, [this] { Guarded([this] { btClearClick(); }); });
    connect(btAdd, &QPushButton::clicked, this, [this] { Guarded([this] { addFrame(); }); });
    connect(pnField, &QTabWidget::currentChanged, this, [this](int index) {
        Guarded([this, index] { currentTabChanged(index); });
    });
    connect(btSQLPaste, &QPushButton::clicked, this, [this] { edSQL->paste(); });
    connect(btSQLCopy, &QPushButton::clicked, this, [this] {
        // Qt separates the lines of a selected text with U+2029, which other programs would not
        // take as a line break. With nothing selected the whole text is copied.
        const QString selected = edSQL->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
        QGuiApplication::clipboard()->setText(selected.isEmpty() ? edSQL->toPlainText() : selected);
    });
    connect(btSQLCheck, &QPushButton::clicked, this, [this] { Guarded([this] { btSQLCheckClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    // Goes through the override, as Esc does, so unsaved changes are asked about before the dialog
    // closes.
    connect(btCancel, &QPushButton::clicked, this, &TfmWhere::reject);
    TranslateComponent(this);
}

TfmWhere::~TfmWhere()
{
    if (TfmManager* m = whereManager()) {
        // Kept on every way out, Cancel included; prepare() reads it back and falls back to 220.
        m->putValue(kWhereFormName, QStringLiteral("TfmWhere"), QStringLiteral("TreeView_Width"), TreeView->width());
        m->deleteForm(this);
    }
}

QWidget* TfmWhere::makeListPage(TListState& st, const QString& typeName, const QString& list1Name,
                                const QString& list2Name)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    st.type = new QComboBox;
    st.type->setObjectName(typeName);
    // The item data, not the text, is what storeNode passes to writeList and writeDict: 0 for no
    // choice, 1 to include, 2 to exclude. btClearClick relies on 0 being the first item.
    st.type->addItem(QString(), 0);
    st.type->addItem(QStringLiteral("Включать записи со значениями:"), 1);
    st.type->addItem(QStringLiteral("Исключать записи со значениями:"), 2);
    layout->addWidget(st.type);

    auto* lists = new QHBoxLayout;
    st.list1 = new QListWidget;
    st.list1->setObjectName(list1Name);
    st.list2 = new QListWidget;
    st.list2->setObjectName(list2Name);
    for (QListWidget* l : {st.list1, st.list2})
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    st.count1 = new QLabel;
    st.count2 = new QLabel;

    auto* leftCol = new QVBoxLayout;
    leftCol->addWidget(st.list1, 1);
    leftCol->addWidget(st.count1);
    auto* midCol = new QVBoxLayout;
    // The page is told by the address of st, so st must be m_list or m_dict itself, not a copy.
    const TListPage page_ = &st == &m_list ? lpList : lpDict;
    const struct {
        const char* text;
        std::function<void()> act;
    } buttons[] = {
        {"<", [this, page_] { moveValues(page_, true, selectedRows(state(page_).list2)); }},
        {">", [this, page_] { moveValues(page_, false, selectedRows(state(page_).list1)); }},
        {"<<", [this, page_] { moveValues(page_, true, {}, true); }},
        {">>", [this, page_] { moveValues(page_, false, {}, true); }},
        {"<->", [this, page_] { swapValues(page_); }},
    };
    midCol->addStretch();
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text));
        // Both pages use the same five button names, so look a button up from its page and not
        // from the dialog.
        button->setObjectName(QStringLiteral("bt") + QString::fromUtf8(b.text));
        button->setFixedWidth(44);
        // act is copied into the slot because the buttons array is gone once this method returns.
        connect(button, &QPushButton::clicked, this, [act = b.act] { Guarded(act); });
        midCol->addWidget(button);
    }
    midCol->addStretch();
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(new QLabel(QStringLiteral("Прочие значения поля:")));
    rightCol->addWidget(st.list2, 1);
    rightCol->addWidget(st.count2);
    lists->addLayout(leftCol, 1);
    lists->addLayout(midCol);
    lists->addLayout(rightCol, 1);
    layout->addLayout(lists, 1);

    connect(st.list1, &QListWidget::itemDoubleClicked, this,
            [this, page_] { Guarded([&] { moveValues(page_, false, selectedRows(state(page_).list1)); }); });
    connect(st.list2, &QListWidget::itemDoubleClicked, this,
            [this, page_] { Guarded([&] { moveValues(page_, true, selectedRows(state(page_).list2)); }); });
    // The list is the filter's parent and deletes it. The rows are read when the key is pressed,
    // not when the filter is installed.
    st.list1->installEventFilter(new TListKeys(st.list1, [this, page_] {
        Guarded([&] { moveValues(page_, false, selectedRows(state(page_).list1)); });
    }));
    st.list2->installEventFilter(new TListKeys(st.list2, [this, page_] {
        Guarded([&] { moveValues(page_, true, selectedRows(state(page_).list2)); });
    }));
    return page;
}

// ---- Opening ------------------------------------------------------------------------

void TfmWhere::prepare(const TXmlElement& element, TJTable* gridTable, const QString& alias)
{
    TSelection* selection = whereSelectionOf(gridTable);
    if (!selection)
        throw Error(QStringLiteral("Grid dataset's selection is not defined."));
    m_table = gridTable;
    m_filter = std::make_unique<TWhereFilter>(*selection, gridTable);
    m_filter->load(element);
    // Taken from the filter after loading, not from the element, so canClose compares two texts
    // made by the same writer and a mere difference in notation does not count as a change.
    m_originalText = m_filter->xmlText();
    m_saved = false;
    if (TfmManager* m = whereManager()) {
        m->addForm(this);
        m->loadPosition(kWhereFormName, this, true);
        const int width =
            m->getValue(kWhereFormName, QStringLiteral("TfmWhere"), QStringLiteral("TreeView_Width"), 220).toInt();
        // Runs after loadPosition so that width() is the restored one. A 760 wide dialog with a
        // 220 wide tree leaves 540; with a 700 wide tree the right side still asks for 200.
        if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter")))
            splitter->setSizes({width, std::max(200, this->width() - width)});
    }
    buildTree(alias);
    buildFieldMenu();
}

void TfmWhere::buildTree(const QString& alias)
{
    // Without the block, setCurrentItem below would call focusNode as well as the explicit
    // showNode at the end.
    const QSignalBlocker block(TreeView);
    TreeView->clear();
    m_current = nullptr;
    auto* root = new QTreeWidgetItem(TreeView, {Translate(QStringLiteral("Фильтрация"))});
    root->setData(0, kWhereKindRole, int(nkRoot));
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    const QStringList bands = m_filter->bands();
    std::vector<QTreeWidgetItem*> bandNodes;
    for (const QString& band : bands) {
        auto* node = new QTreeWidgetItem(root, {band});
        node->setData(0, kWhereKindRole, int(nkBand));
        node->setData(0, kNameRole, band);
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        bandNodes.push_back(node);
    }
    QTreeWidgetItem* focus = root;
    for (const TWhereColumnInfo& c : m_filter->columns()) {
        QTreeWidgetItem* parent = root;
        // A column whose band is not in the list goes under the first band; with no bands at all
        // columns hang directly under the root.
        if (!bandNodes.empty()) {
            parent = bandNodes.front();
            for (qsizetype i = 0; i < bands.size(); ++i)
                if (IsSameText(bands[i], c.band))
                    parent = bandNodes[size_t(i)];
        }
        auto* node = new QTreeWidgetItem(parent, {c.caption});
        node->setData(0, kWhereKindRole, int(nkColumn));
        node->setData(0, kNameRole, c.alias);
        node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        if (!alias.isEmpty() && IsSameText(c.alias, alias))
            focus = node;
    }
    // Must stay the last child of the root, because additionalNode finds it by position.
    auto* additional = new QTreeWidgetItem(root, {Translate(QStringLiteral("Дополнительно"))});
    additional->setData(0, kWhereKindRole, int(nkAdditional));
    additional->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    TreeView->expandAll();
    TreeView->setCurrentItem(focus);
    refreshMarks();
    showNode(focus);
}

void TfmWhere::buildFieldMenu()
{
    auto* menu = new QMenu(btSQLField);
    const QStringList bands = m_filter->bands();
    auto addColumn = [this](QMenu* to, const TWhereColumnInfo& c) {
        // The reference is built once, when the menu is made; the action only inserts the finished
        // text at the cursor.
        const QString reference = QStringLiteral("{") + m_filter->fullCaption(c.alias) + u'}';
        to->addAction(c.caption, this, [this, reference] { Guarded([&] { insertSQLText(reference); }); });
    };
    if (bands.isEmpty()) {
        for (const TWhereColumnInfo& c : m_filter->columns())
            addColumn(menu, c);
    } else {
        for (const QString& band : bands) {
            QMenu* sub = menu->addMenu(band);
            for (const TWhereColumnInfo& c : m_filter->columns())
                if (IsSameText(c.band, band))
                    addColumn(sub, c);
        }
    }
    menu->addSeparator();
    menu->addAction(Translate(QStringLiteral("Дополнительно...")), this, [this] {
        Guarded([this] { btSQLFieldClick(TfmUserFieldsMap::selectField(m_filter->selection())); });
    });
    // setMenu does not take ownership, and the button as parent would free the old menu only at
    // its own end, so a repeated prepare() would pile menus up. Deleting null the first time is
    // harmless.
    delete btSQLField->menu();
    btSQLField->setMenu(menu);
}

// ---- Nodes --------------------------------------------------------------------------

QTreeWidgetItem* TfmWhere::rootNode() const
{
    return TreeView->topLevelItemCount() ? TreeView->topLevelItem(0) : nullptr;
}

QTreeWidgetItem* TfmWhere::additionalNode() const
{
    QTreeWidgetItem* root = rootNode();
    return root && root->childCount() ? root->child(root->childCount() - 1) : nullptr;
}

QTreeWidgetItem* TfmWhere::columnNode(const QString& alias) const
{
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (nodeKind(*it) == nkColumn && IsSameText(nodeAlias(*it), alias))
            return *it;
    return nullptr;
}

TfmWhere::TNodeKind TfmWhere::nodeKind(const QTreeWidgetItem* node) const
{
    // A null node gives the kind numbered 0, the same as an item without data, so callers that
    // care must test for null themselves.
    return node ? TNodeKind(node->data(0, kWhereKindRole).toInt()) : TNodeKind(0);
}

QString TfmWhere::nodeAlias(const QTreeWidgetItem* node) const
{
    return node->data(0, kNameRole).toString();
}

QString TfmWhere::nodeBand(const QTreeWidgetItem* node) const
{
    return node->data(0, kNameRole).toString();
}

void TfmWhere::focusNode(QTreeWidgetItem* node)
{
    if (!node || node == m_current)
        return;
    // Must precede showNode, which overwrites m_current, m_alias and the widgets that storeNode
    // reads.
    storeNode();
    {
        // Needed when the call comes from code, such as btSQLCheckClick, and the tree has not
        // moved yet. The block keeps this from calling focusNode again.
        const QSignalBlocker block(TreeView);
        TreeView->setCurrentItem(node);
    }
    showNode(node);
}

void TfmWhere::showNode(QTreeWidgetItem* node)
{
    m_current = node;
    if (!node)
        return;
    const TNodeKind kind = nodeKind(node);
    QString caption = node->text(0);
    switch (kind) {
    case nkRoot:
        pnGroup->setPlainText(m_filter->filterText());
        pnMain->setCurrentWidget(pnGroup);
        break;
    case nkBand:
        pnGroup->setPlainText(m_filter->filterText(nodeBand(node)));
        pnMain->setCurrentWidget(pnGroup);
        break;
    case nkColumn: {
        // Set before resetConditionPage, because addFrame takes the field type and operators from
        // the column named by m_alias.
        m_alias = nodeAlias(node);
        const TWhereColumnInfo info = m_filter->column(m_alias);
        if (nodeKind(node->parent()) == nkBand)
            caption = node->parent()->text(0) + u'.' + caption;
        resetConditionPage();
        // The lists still belong to the previous column. Clearing the flags makes the next visit
        // to either tab load them anew.
        m_list.loaded = m_dict.loaded = false;
        m_list.left.clear();
        m_list.right.clear();
        m_dict.left.clear();
        m_dict.right.clear();
        fillLists(m_list);
        fillLists(m_dict);
        // Distinct values can be offered only while the table is open, and not for blob or memo
        // fields.
        m_listAvailable = m_table && m_table->active() && !isBlobField(info.fieldType)
                          && info.fieldType != TFieldType::Memo;
        // The dictionary tab needs a column that comes from a joined table.
        m_dictAvailable = m_filter->selection().findLeftJoinByColumnAlias(m_alias) != nullptr;
        {
            // Hiding or switching tabs emits currentChanged, which could start loading a list
            // nobody asked for.
            const QSignalBlocker block(pnField);
            pnField->setTabVisible(1, m_listAvailable);
            pnField->setTabVisible(2, m_dictAvailable);
            pnField->setCurrentIndex(0);
        }
        pnMain->setCurrentWidget(pnField);
        const QString type = m_filter->storedType(m_alias);
        // A list or dictionary filter that cannot be shown now (the grid is
        // closed, the server failed) is kept unless the user sets conditions.
        m_keepStored = !type.isEmpty() && !IsSameText(type, QStringLiteral("condition"));
        // A stored list that cannot be shown leaves the blank condition page up, with m_keepStored
        // true so that storeNode does not overwrite it.
        if (type.isEmpty() || (IsSameText(type, QStringLiteral("list")) && !m_listAvailable)) {
            // nothing stored: the fresh condition page
        } else if (IsSameText(type, QStringLiteral("condition"))) {
            bool operationAnd = true;
            std::vector<TWhereItem> items;
            m_filter->readCondition(m_alias, operationAnd, items);
            setOperationAnd(operationAnd);
            // resetConditionPage has left two frames. Three stored items add one more; a single
            // item fills the first and leaves the second blank.
            while (frameCount() < int(items.size()))
                addFrame();
            for (size_t i = 0; i < items.size(); ++i)
                m_frames[i]->setItem(items[i], m_alias);
        } else if (IsSameText(type, QStringLiteral("list"))) {
            // Loaded by hand because the blocked signal below will not do it. If loading throws,
            // the condition tab stays in front and m_keepStored is still true.
            loadListPage();
            const QSignalBlocker block(pnField);
            pnField->setCurrentWidget(tsList);
        } else if (IsSameText(type, QStringLiteral("dict"))) {
            loadDictPage();
            const QSignalBlocker block(pnField);
            pnField->setCurrentWidget(tsDict);
        } else {
            throw Error(QStringLiteral("Unknown filter type (TfmWhere.TreeViewChangeNode)."));
        }
        break;
    }
    case nkAdditional:
        edSQL->setPlainText(m_filter->additional());
        pnMain->setCurrentWidget(pnSQL);
        break;
    }
    lbTop->setText(caption);
    lbPicture->setPixmap(node->icon(0).pixmap(16, 16));
}

void TfmWhere::storeNode()
{
    if (!m_current || !m_filter)
        return;
    switch (nodeKind(m_current)) {
    case nkRoot:
    case nkBand:
        break;
    case nkColumn:
        // The user has entered no condition over a stored filter that was not shown, so writing
        // the blank frames would erase it. One frame with a condition is enough to replace it.
        if (pnField->currentWidget() == tsCondition && m_keepStored
            && std::all_of(m_frames.begin(), m_frames.end(), [](TfrWhereCondition* f) { return f->condition() == 0; })) {
            break;
        }
        if (pnField->currentWidget() == tsList) {
            // Only the left list, the chosen values, is written along with the type; the right one
            // is what remains and is rebuilt on the next load.
            m_filter->writeList(m_alias, edListType->currentData().toInt(), m_list.left);
        } else if (pnField->currentWidget() == tsDict) {
            m_filter->writeDict(m_alias, edDictType->currentData().toInt(), m_dict.left, m_dictIdType);
        } else {
            std::vector<TWhereItem> items;
            for (TfrWhereCondition* f : m_frames)
                items.push_back(f->item());
            m_filter->writeCondition(m_alias, rbAnd->isChecked(), items);
        }
        break;
    case nkAdditional:
        m_filter->setAdditional(edSQL->toPlainText());
        break;
    default:
        throw Error(QStringLiteral("Unknown node type (TfmWhere.treeViewChanging)."));
    }
    // Follows each write, so the bold marks in the tree agree with the filter when focus moves on.
    refreshMarks();
}

void TfmWhere::refreshMarks()
{
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        QFont font = (*it)->font(0);
        const TNodeKind kind = nodeKind(*it);
        if (kind == nkColumn)
            font.setBold(m_filter->isFiltered(nodeAlias(*it)));
        else if (kind == nkAdditional)
            font.setBold(!m_filter->additional().trimmed().isEmpty());
        else
            continue;
        (*it)->setFont(0, font);
    }
}

// ---- Condition page -----------------------------------------------------------------

void TfmWhere::resetConditionPage()
{
    for (TfrWhereCondition* f : m_frames)
        delete f;
    // Emptied before addFrame, which derives both the object name and the layout position from the
    // size of m_frames. Deleting a frame has already taken it out of the layout.
    m_frames.clear();
    setOperationAnd(true);
    addFrame();
    addFrame();
}

TfrWhereCondition* TfmWhere::addFrame()
{
    auto* frame = new TfrWhereCondition;
    frame->setObjectName(QStringLiteral("fr") + QString::number(m_frames.size() + 1));
    if (!m_alias.isEmpty() && m_filter) {
        const TWhereColumnInfo info = m_filter->column(m_alias);
        const bool folders = m_filter->hasFolders(m_alias);
        QString caption;
        bool deleted = false;
        // The folder table's caption and its isDeleted field are passed on only when the schema
        // knows the table; otherwise the frame gets an empty caption and false.
        if (folders)
            if (TDatabaseStructure* s = m_filter->schema())
                if (const TTableStructure* t = s->findTable(m_filter->folderTable(m_alias))) {
                    caption = t->getCaption();
                    deleted = t->findField(QStringLiteral("isDeleted")) != nullptr;
                }
        frame->setup(info.fieldType, TWhereFilter::operatorsFor(info.fieldType, folders),
                     folders ? m_filter->folderTable(m_alias) : QString(), caption, deleted);
    }
    // "И"/"ИЛИ" stand between the first frame and the second.
    const int index = m_frames.empty() ? 0 : int(m_frames.size()) + 1;
    // m_andOr takes position 1 once the first frame is in, hence the extra one: the first frame
    // goes to 0, the second to 2, the third to 3, ahead of the button row. Inserting also gives
    // the frame its parent, and with it an owner.
    m_framesLayout->insertWidget(index, frame);
    m_frames.push_back(frame);
    return frame;
}

void TfmWhere::setOperationAnd(bool on)
{
    // Both calls are needed. Qt refuses to uncheck the checked button of an auto-exclusive pair,
    // so with on false the first call does nothing and it is checking rbOr that clears rbAnd.
    rbAnd->setChecked(on);
    rbOr->setChecked(!on);
}

// ---- List and dictionary pages ------------------------------------------------------

const std::vector<TWhereValue>& TfmWhere::values(TListPage page, bool left) const
{
    // A reference into the live state: it changes with moves, swaps and loads, so copy it to keep
    // a snapshot.
    return left ? state(page).left : state(page).right;
}

void TfmWhere::fillLists(TListState& st)
{
    auto fill = [](QListWidget* list, const std::vector<TWhereValue>& values, QLabel* count) {
        const int current = list->currentRow();
        list->clear();
        // Items are added in the order of the vector, so a list row is also an index into it;
        // moveValues depends on that, and the widgets must not be sorted on their own.
        for (const TWhereValue& v : values)
            list->addItem(v.isNull ? QString() : v.display);
        // Keeps the cursor near its place without selecting anything. Row 5 in a list that shrinks
        // to three items becomes row 2, and -1, no current row, becomes 0.
        if (list->count())
            list->setCurrentRow(std::clamp(current, 0, list->count() - 1), QItemSelectionModel::NoUpdate);
        count->setText(Translate(QStringLiteral("Значений:")) + u' ' + QString::number(values.size()));
    };
    fill(st.list1, st.left, st.count1);
    fill(st.list2, st.right, st.count2);
}

void TfmWhere::moveValues(TListPage page, bool toLeft, const std::vector<int>& rows, bool all)
{
    TListState& st = state(page);
    std::vector<TWhereValue>& from = toLeft ? st.right : st.left;
    std::vector<TWhereValue>& to = toLeft ? st.left : st.right;
    // With all set, rows is ignored and may be empty.
    if (all) {
        to.insert(to.end(), from.begin(), from.end());
        from.clear();
    } else {
        // Goes from the last row to the first, so an erase does not shift the rows still to come.
        // Rows {1, 3} of a, b, c, d append d and then b, leaving a and c. Rows out of range are
        // skipped.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (*it >= 0 && *it < int(from.size())) {
                to.push_back(from[size_t(*it)]);
                from.erase(from.begin() + *it);
            }
    }
    fillLists(st);
}

void TfmWhere::swapValues(TListPage page)
{
    TListState& st = state(page);
    std::swap(st.left, st.right);
    // Earlier moves append at the end and leave the lists out of order, so both are sorted again.
    // The include or exclude choice is not touched, so a swap reverses what the filter means.
    TWhereFilter::sortValues(st.left);
    TWhereFilter::sortValues(st.right);
    fillLists(st);
}

void TfmWhere::loadListPage()
{
    if (m_list.loaded || !m_listAvailable)
        return;
    // Qt stacks override cursors, so each one set must be restored once, on the failing path too,
    // or the wait cursor would stay.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        int type = 1;
        m_filter->loadList(m_alias, m_list.left, m_list.right, type);
        // Set only after a successful load, so a failed one is tried again on the next visit. From
        // here the page shows the real values, and storeNode may write them over the stored
        // filter.
        m_list.loaded = true;
        m_keepStored = false;
        m_list.type->setCurrentIndex(m_list.type->findData(type));
        fillLists(m_list);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TfmWhere::loadDictPage()
{
    if (m_dict.loaded || !m_dictAvailable)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        int type = 1;
        // m_dictIdType is handed over here and given back to writeDict when the node is stored, so
        // a dictionary has to be loaded before it is written.
        m_filter->loadDictionary(m_alias, m_dict.left, m_dict.right, type, m_dictIdType);
        m_dict.loaded = true;
        m_keepStored = false;
        m_dict.type->setCurrentIndex(m_dict.type->findData(type));
        fillLists(m_dict);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TfmWhere::showListPage()
{
    // Switching the tab emits currentChanged, and that is what loads the values; when the tab is
    // already in front nothing is loaded.
    pnField->setCurrentWidget(tsList);
}

void TfmWhere::showDictPage()
{
    pnField->setCurrentWidget(tsDict);
}

void TfmWhere::currentTabChanged(int index)
{
    // Tab 0, the conditions, needs no loading, as showNode has already filled it.
    if (index == 1)
        loadListPage();
    else if (index == 2)
        loadDictPage();
}

// ---- Commands -----------------------------------------------------------------------

void TfmWhere::btClearClick()
{
    switch (nodeKind(m_current)) {
    case nkRoot:
        m_filter->clearAll();
        break;
    case nkBand:
        m_filter->clearBand(nodeBand(m_current));
        break;
    case nkColumn:
        // Otherwise storeNode would take the blank condition page as "nothing entered" and keep
        // the very filter being cleared.
        m_keepStored = false;
        if (pnField->currentWidget() == tsList)
            edListType->setCurrentIndex(0);
        else if (pnField->currentWidget() == tsDict)
            edDictType->setCurrentIndex(0);
        else
            resetConditionPage();
        break;
    case nkAdditional:
        edSQL->clear();
        break;
    }
    // For a column or the additional condition only the widgets have been reset so far, and this
    // writes them to the filter. For the root or a band the filter is already cleared, and
    // showNode refreshes its text.
    storeNode();
    showNode(m_current);
    TreeView->viewport()->update();
}

void TfmWhere::insertSQLText(const QString& text)
{
    QTextCursor cursor = edSQL->textCursor();
    // Replaces the selected text, if there is some; setting the cursor back puts the caret after
    // the insertion.
    cursor.insertText(text);
    edSQL->setTextCursor(cursor);
}

void TfmWhere::btSQLFieldClick(const QString& reference)
{
    if (!reference.isEmpty())
        insertSQLText(reference);
}

void TfmWhere::btSQLCheckClick()
{
    // The check works on m_filter, so edits on the open page have to be written to it first.
    storeNode();
    try {
        m_filter->check();
    } catch (...) {
        // The additional condition is the free text here, so when there is some the user is taken
        // to it. The original error is then raised again for the caller.
        if (!m_filter->additional().trimmed().isEmpty())
            focusNode(additionalNode());
        throw;
    }
}

void TfmWhere::btOkClick()
{
    // A failed check throws, so neither save() nor accept() runs and the dialog stays open for
    // correction.
    btSQLCheckClick();
    save();
    accept();
}

void TfmWhere::save()
{
    storeNode();
    // The result is parsed from the filter's text, so it shares nothing with m_filter and is not
    // affected by later edits.
    m_result = TXmlElement::parse(m_filter->xmlText());
    m_saved = true;
}

QString TfmWhere::workingText() const
{
    // Edits on the open page are missing here until storeNode has written them.
    return m_filter ? m_filter->xmlText() : QString();
}

bool TfmWhere::canClose()
{
    if (m_saved || !m_filter)
        return true;
    // Brings in the edits on the open page; without it a change made just before closing would be
    // lost without a question.
    storeNode();
    if (m_filter->xmlText() == m_originalText)
        return true;
    // Yes saves, and editFilter finds the result through saved() although the dialog is rejected.
    // No closes without saving, and any other answer keeps the dialog open.
    switch (AskYesNoCancel(QStringLiteral("Сохранить изменения?"))) {
    case idYes:
        save();
        return true;
    case idNo:
        return true;
    default:
        return false;
    }
}

void TfmWhere::reject()
{
    // Starts true so that an error inside canClose does not trap the user in the dialog; only an
    // answer of Cancel to the question keeps it open.
    bool close = true;
    Guarded([&] { close = canClose(); });
    if (close)
        QDialog::reject();
}

} // namespace zx

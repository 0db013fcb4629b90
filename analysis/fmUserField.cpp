/*
 * Lets the user edit the calculated fields attached to a table's selection, working on a copy of
 * the caller's XML element. The tree holds one node per field, and the edits beside it show the
 * current node: changing the node first stores the edits into the field being left, then shows the
 * new one. OK, or a "yes" when asked on closing, leads to save, which tests the names for
 * duplicates and the expressions against the table's connection before it overwrites the caller's
 * element. Closing in whatever way ends in done, which lets formClose ask about unsaved changes.
 * The list of fields and the list of node ids run in parallel and must change together.
 */
#include "analysis/fmUserField.h"

#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/text/ValueXml.h"
#include "framework/base/fmManager.h"
#include "framework/controls/SqlHighlighter.h"
#include "framework/controls/fmUserFieldsMap.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

const QString kPrefix = QStringLiteral("user_field_");
const QString kFormName = QStringLiteral("TfmUserField");
// Nodes carry an id instead of an index: the tree sorts by text, and deleting a field shifts the
// indexes of those behind it.
constexpr int kIdRole = Qt::UserRole + 1;

// Settings lookups create what they do not find, as every settings reader does.
TXmlElement& need(TXmlElement& e, const QString& name)
{
    // The reference points into the element's children, so callers use it within the same
    // statement and look it up anew after another call that may add a child.
    if (TXmlElement* c = e.child(name))
        return *c;
    return e.addChild(name);
}

// A missing or non-numeric integer reads as -1.
int readInt(const TXmlElement& e, const QString& name)
{
    bool ok = false;
    // " 1 " reads as 1, while "yes" or an empty text gives -1, so callers can tell an unreadable
    // flag from a stored 0.
    const int v = e.childText(name).trimmed().toInt(&ok);
    return ok ? v : -1;
}

TfmManager* manager()
{
    // Null when no manager is registered; callers test for that and then skip restoring and saving
    // the form's layout.
    return TfmManager::managers().empty() ? nullptr : TfmManager::managers().front();
}

// The caller's element and the copy are compared as the text they store.
QString textOf(const TXmlElement& e)
{
    return TValueXml::write(e);
}

} // namespace

// ---- Naming ---------------------------------------------------------------------

bool TfmUserField::nameNumber(const QString& name, int& number)
{
    bool ok = false;
    // Skips as many characters as the prefix has and reads the rest, so "user_field_12" gives 12.
    // A shorter name or a non-numeric tail returns false and leaves the caller's number untouched.
    const int n = name.mid(kPrefix.size()).trimmed().toInt(&ok);
    if (!ok)
        return false;
    number = n;
    return true;
}

// Tries the base itself, then the base with 1, 2 and so on, until nothing in the list matches by
// IsSameText. With "Total" and "Total 1" taken, the result is "Total 2".
QString TfmUserField::freeCaption(const QStringList& captions, const QString& base)
{
    auto taken = [&](const QString& c) {
        return std::any_of(captions.begin(), captions.end(), [&](const QString& x) { return IsSameText(x, c); });
    };
    QString caption = base;
    for (int n = 1; taken(caption); ++n)
        caption = base + u' ' + QString::number(n);
    return caption;
}

// Derives a caption from an expression enclosed in square brackets; anything else gives an empty
// string, which btColumnClick takes as "leave the caption alone". "[A->B]" gives "B".
QString TfmUserField::automaticCaption(const QString& expression)
{
    const QString text = expression.trimmed();
    if (!text.startsWith(u'[') || !text.endsWith(u']'))
        return QString();
    const QString path = text.mid(1, text.size() - 2).trimmed();
    if (path.isEmpty())
        return QString();
    QStringList parts = path.split(QStringLiteral("->"));
    for (QString& p : parts)
        p = p.trimmed();
    if (parts.size() == 1)
        return parts.front();
    // A path ending in the translated "Наименование" says little by itself, so the step before it
    // is used: "[A->B->Наименование]" gives "B" when the word has no other translation. A path of
    // one step was already returned as it is.
    if (IsSameText(parts.back(), Translate(QStringLiteral("Наименование"))))
        return parts.at(parts.size() - 2);
    return parts.back();
}

// ---- Construction ---------------------------------------------------------------

TfmUserField::TfmUserField(TXmlElement& elem, TJTable* table, QWidget* parent)
    : QDialog(parent), m_elem(elem), m_table(table)
{
    // A null table and a selection of another class both end as null here, so the error comes
    // before any widget is built.
    m_selection = table ? dynamic_cast<TSelection*>(table->selection) : nullptr;
    if (!m_selection)
        throw Error(QStringLiteral("Grid dataset's selection is not defined."));
    setObjectName(kFormName);
    // The copy is named like the caller's element and read back from its text,
    // so that the two compare as stored texts.
    TXmlElement named = elem;
    // formClose fills in the same name before it compares; without that, an unnamed element would
    // look changed although nothing was edited.
    if (named.name.isEmpty())
        named.name = QStringLiteral("root");
    m_doc = TValueXml::read(TValueXml::write(named));
    // m_ids[i] belongs to m_doc.children[i]. The counter only moves on, so an id is not given out
    // again after a deletion.
    for (size_t i = 0; i < m_doc.children.size(); ++i)
        m_ids.push_back(m_nextId++);
    buildForm();
    if (TfmManager* m = manager()) {
        m->addForm(this);
        // The position comes first because the splitter sizes below depend on the dialog's width:
        // at 760 with a stored 220, the right side gets 540, and it is never asked to take less
        // than 200.
        m->loadPosition(kFormName, this, true);
        const int width = m->getValue(kFormName, kFormName, QStringLiteral("Width"), 220).toInt();
        if (auto* splitter = findChild<QSplitter*>())
            splitter->setSizes({width, std::max(200, this->width() - width)});
    }
    // Runs while the group list and the tree are still empty, so it meets the form's own texts and
    // not the user's groups and captions.
    TranslateComponent(this);

    const bool withBands = bands();
    lbBand->setVisible(withBands);
    edBand->setVisible(withBands);
    if (withBands) {
        QStringList groups;
        m_selection->getBands(groups);
        edBand->addItems(groups);
    }
    layoutEdits();

    // A stored name whose number cannot be read keeps its name and leaves
    // the counter alone: the editor still opens on the other fields.
    for (const TXmlElement& f : m_doc.children) {
        int n = 0;
        // The counter ends at the highest number found: with user_field_3 and user_field_7 stored,
        // the next new field becomes user_field_8.
        if (nameNumber(f.childText(QStringLiteral("name")), n))
            m_counter = std::max(m_counter, n);
    }
    fillTree();
    buildFieldMenu();
    // Making a node current shows it through currentItemChanged. An empty tree sends no such
    // signal, so the blank state is set directly. The first node is the first by sorted text, not
    // necessarily the first in the document.
    if (TreeView->topLevelItemCount() > 0)
        TreeView->setCurrentItem(TreeView->topLevelItem(0));
    else
        showNode(nullptr);
}

TfmUserField::~TfmUserField()
{
    // Pairs with addForm in the constructor, so the manager does not keep a pointer to a destroyed
    // dialog.
    if (TfmManager* m = manager())
        m->deleteForm(this);
}

std::function<int(TfmUserField&)>& TfmUserField::execDialog()
{
    // Returned by reference, so assigning to it replaces how execute runs the dialog for the rest
    // of the process.
    static std::function<int(TfmUserField&)> exec = [](TfmUserField& dialog) { return dialog.exec(); };
    return exec;
}

bool TfmUserField::execute(TXmlElement& elem, TJTable* table, const QString&)
{
    // The answer comes from comparing texts, not from the dialog's result code: a dialog closed by
    // Cancel may still have saved when the user answered "yes" to the question.
    const QString before = textOf(elem);
    {
        TfmUserField dialog(elem, table);
        execDialog()(dialog);
    }
    return textOf(elem) != before;
}

void TfmUserField::install()
{
    // Both hooks lead to the same editor. One hands over a table reference and the other a
    // pointer, and a null pointer is refused by the constructor's error.
    TfmTable::setUserFieldEditor([](TXmlElement& fields, TJTable& table, const QString& fieldName) {
        return execute(fields, &table, fieldName);
    });
    TfmReg::setUserFieldEditor([](TXmlElement& fields, TJTable* table, const QString& fieldName) {
        return execute(fields, table, fieldName);
    });
}

void TfmUserField::uninstall()
{
    TfmTable::setUserFieldEditor({});
    TfmReg::setUserFieldEditor({});
}

void TfmUserField::buildForm()
{
    setWindowTitle(QStringLiteral("Дополнительные поля"));
    resize(760, 460);
    auto* main = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    main->addWidget(splitter, 1);

    pnLeft = new QWidget(splitter);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    auto* left = new QVBoxLayout(pnLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto makeTool = [&](const char* icon, const QString& hint, const char* name) {
        auto* b = new QToolButton(pnLeft);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    btAdd = makeTool("list-add", QStringLiteral("Новое поле"), "btAdd");
    btDelete = makeTool("list-remove", QStringLiteral("Удалить поле"), "btDelete");
    SpeedButton3 = makeTool("edit-clear", QStringLiteral("Удалить все поля"), "SpeedButton3");
    bar->addStretch();
    left->addLayout(bar);
    TreeView = new QTreeWidget(pnLeft);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setRootIsDecorated(false);
    // Sorting stays on, so a node can move whenever its text changes; nothing may take a node's
    // position for a field's index.
    TreeView->setSortingEnabled(true);
    TreeView->sortByColumn(0, Qt::AscendingOrder);
    left->addWidget(TreeView, 1);

    pnField = new QWidget(splitter);
    pnField->setObjectName(QStringLiteral("pnField"));
    // Needed for layoutEdits: the panel's width is known only once it is laid out, and it changes
    // with the splitter.
    pnField->installEventFilter(this);
    auto* right = new QVBoxLayout(pnField);
    right->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    lbBand = new QLabel(QStringLiteral("Группа:"), pnField);
    edBand = new QComboBox(pnField);
    edBand->setObjectName(QStringLiteral("edBand"));
    edBand->setEditable(true);
    edBand->setMaxVisibleItems(15);
    lbColumn = new QLabel(QStringLiteral("Наименование:"), pnField);
    edColumn = new QLineEdit(pnField);
    edColumn->setObjectName(QStringLiteral("edColumn"));
    btColumn = new QToolButton(pnField);
    btColumn->setObjectName(QStringLiteral("btColumn"));
    btColumn->setText(QStringLiteral("..."));
    btColumn->setToolTip(QStringLiteral("Установить наименование автоматически"));
    top->addWidget(lbBand);
    top->addWidget(edBand);
    top->addSpacing(8);
    top->addWidget(lbColumn);
    top->addWidget(edColumn, 1);
    top->addSpacing(8);
    top->addWidget(btColumn);
    right->addLayout(top);

    pcField = new QTabWidget(pnField);
    pcField->setObjectName(QStringLiteral("pcField"));
    tsExpression = new QWidget;
    auto* ex = new QVBoxLayout(tsExpression);
    auto* buttons = new QHBoxLayout;
    btSQLCopy = new QPushButton(QStringLiteral("Копировать"), tsExpression);
    btSQLPaste = new QPushButton(QStringLiteral("Вставить"), tsExpression);
    btSQLField = new QPushButton(QStringLiteral("Поле..."), tsExpression);
    btSQLCheck = new QPushButton(QStringLiteral("Проверка"), tsExpression);
    for (QPushButton* b : {btSQLCopy, btSQLPaste, btSQLField, btSQLCheck})
        buttons->addWidget(b);
    buttons->addStretch();
    ex->addLayout(buttons);
    edSQL = new QPlainTextEdit(tsExpression);
    edSQL->setObjectName(QStringLiteral("edSQL"));
    edSQL->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    new TSqlHighlighter(edSQL->document());
    ex->addWidget(edSQL, 1);
    tsFunction = new QWidget;
    pcField->addTab(tsExpression, QStringLiteral("Выражение"));
    pcField->addTab(tsFunction, QStringLiteral("Функция"));
    // Function fields are not supported: their page exists only to keep
    // such a field apart, never to be chosen.
    pcField->setTabVisible(1, false);
    right->addWidget(pcField, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    main->addLayout(bottom);

    // Enter in the edits applies them (edBandKeyDown); it must not press a
    // button of the dialog.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // setMenu does not take ownership, so the button is made the menu's parent to have it
    // destroyed along with the button.
    m_fieldMenu = new QMenu(btSQLField);
    btSQLField->setMenu(m_fieldMenu);

    // The handlers report problems by throwing. Guarded catches that here, since an exception must
    // not travel through Qt's event dispatch.
    connect(btAdd, &QToolButton::clicked, this, [this] { Guarded([this] { btAddClick(); }); });
    connect(btDelete, &QToolButton::clicked, this, [this] { Guarded([this] { btDeleteClick(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton3Click(); }); });
    connect(btColumn, &QToolButton::clicked, this, [this] { Guarded([this] { btColumnClick(); }); });
    connect(btSQLCopy, &QPushButton::clicked, this, [this] { Guarded([this] { btSQLCopyClick(); }); });
    connect(btSQLPaste, &QPushButton::clicked, this, [this] { Guarded([this] { btSQLPasteClick(); }); });
    connect(btSQLCheck, &QPushButton::clicked, this, [this] { Guarded([this] { btSQLCheckClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btCancelClick(); }); });
    connect(edColumn, &QLineEdit::editingFinished, this, [this] { Guarded([this] { edColumnExit(); }); });
    // The inner line edit exists only because the combo box was made editable above. Both edits
    // share one handler because group and caption together form the node's text.
    connect(edBand->lineEdit(), &QLineEdit::editingFinished, this, [this] { Guarded([this] { edColumnExit(); }); });
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                Guarded([&] { treeChangeNode(previous, current); });
            });
}

void TfmUserField::layoutEdits()
{
    if (edBand->isHidden())
        return;
    // What the two labels and a fixed allowance leave is halved between the edits: a panel of 540
    // with labels of 50 and 90 gives (540 - 50 - 90 - 32) / 2 = 184. The lower limit of 50 also
    // covers a panel not yet laid out, where the result may be negative.
    const int width = (pnField->contentsRect().width() - lbBand->sizeHint().width() - lbColumn->sizeHint().width()
                       - 32) / 2;
    edBand->setFixedWidth(std::max(50, width));
}

bool TfmUserField::eventFilter(QObject* watched, QEvent* event)
{
    // pnFieldTopResize: the group edit takes its share of the panel's width
    // once the panel has one.
    if (watched == pnField && event->type() == QEvent::Resize)
        layoutEdits();
    return QDialog::eventFilter(watched, event);
}

bool TfmUserField::bands() const
{
    return m_selection->hasBands();
}

QString TfmUserField::fullName(const TXmlElement& field) const
{
    const QString caption = field.childText(QStringLiteral("caption"));
    const QString group = field.childText(QStringLiteral("group"));
    // This text is the node's label, the key save tests for duplicates and the start of the chain
    // in check. A stored group is ignored when the selection has no bands.
    return bands() && !group.isEmpty() ? group + u'.' + caption : caption;
}

int TfmUserField::fieldIndexOf(const QTreeWidgetItem* node) const
{
    if (!node)
        return -1;
    // Goes from the node's id to the position in m_ids, which is also the position in the
    // document. Callers take -1 to mean that there is no field to work on.
    const int id = node->data(0, kIdRole).toInt();
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

QTreeWidgetItem* TfmUserField::nodeOfField(int index) const
{
    if (index < 0 || index >= int(m_ids.size()))
        return nullptr;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
        if (TreeView->topLevelItem(i)->data(0, kIdRole).toInt() == m_ids[size_t(index)])
            return TreeView->topLevelItem(i);
    return nullptr;
}

void TfmUserField::focusField(int index)
{
    if (QTreeWidgetItem* node = nodeOfField(index))
        TreeView->setCurrentItem(node);
}

TXmlElement* TfmUserField::focusedField()
{
    const int index = fieldIndexOf(TreeView->currentItem());
    // Points into the working copy, so it must not be kept across adding or removing a field.
    return index < 0 ? nullptr : &m_doc.children[size_t(index)];
}

QTreeWidgetItem* TfmUserField::addNode(int index)
{
    auto* node = new QTreeWidgetItem(TreeView, {fullName(m_doc.children[size_t(index)])});
    // The id must already be in m_ids, so callers extend both lists before adding the node.
    node->setData(0, kIdRole, m_ids[size_t(index)]);
    node->setIcon(0, QIcon::fromTheme(QStringLiteral("text-x-generic")));
    return node;
}

void TfmUserField::fillTree()
{
    // Keeps currentItemChanged quiet during the rebuild; otherwise treeChangeNode could store the
    // edits' contents into some field.
    const QSignalBlocker block(TreeView);
    TreeView->clear();
    for (int i = 0; i < int(m_doc.children.size()); ++i)
        addNode(i);
}

void TfmUserField::buildFieldMenu()
{
    m_fieldMenu->clear();
    const bool withBands = bands();
    QStringList bandNames;
    std::vector<QMenu*> subMenus;
    if (withBands) {
        m_selection->getBands(bandNames);
        for (const QString& b : bandNames)
            subMenus.push_back(m_fieldMenu->addMenu(b));
    }
    for (int i = 0; i < m_selection->getColumnCount(); ++i) {
        const TSelectionColumn* c = m_selection->getColumn(i);
        // A reference is built from the caption, so a column without one cannot be named in an
        // expression.
        if (c->caption.isEmpty())
            continue;
        QMenu* target = withBands ? nullptr : m_fieldMenu;
        for (qsizetype b = 0; withBands && b < bandNames.size(); ++b)
            if (bandNames[b] == c->band)
                target = subMenus[size_t(b)];
        // With bands on, a column whose band is not among the selection's bands has no submenu and
        // is left out.
        if (!target)
            continue;
        // A column "Date" in band "Orders" is inserted as {Orders.Date}, or as {Date} when there
        // are no bands.
        const QString reference = withBands ? u'{' + c->band + u'.' + c->caption + u'}' : u'{' + c->caption + u'}';
        target->addAction(c->caption, this, [this, reference] { insertReference(reference); });
    }
    m_fieldMenu->addSeparator();
    m_fieldMenu->addAction(Translate(QStringLiteral("Дополнительно...")), this, [this] {
        Guarded([this] {
            const QString text = TfmUserFieldsMap::selectField(*m_selection);
            if (!text.isEmpty())
                insertReference(text);
        });
    });
}

void TfmUserField::insertReference(const QString& text)
{
    // textCursor returns a copy, so it has to be set back to move the visible cursor behind the
    // inserted text. Selected text is replaced by the reference.
    QTextCursor cursor = edSQL->textCursor();
    cursor.insertText(text);
    edSQL->setTextCursor(cursor);
    // Back to typing where the reference ends, not on the menu's button.
    edSQL->setFocus();
}

// ---- Nodes ----------------------------------------------------------------------

void TfmUserField::treeChangeNode(QTreeWidgetItem* previous, QTreeWidgetItem* current)
{
    // Must come before showNode, which overwrites the edits while they still hold the previous
    // field's text. A null previous node stores nothing.
    storeEdits(previous);
    showNode(current);
}

void TfmUserField::showNode(QTreeWidgetItem* node)
{
    const int index = fieldIndexOf(node);
    const bool on = index >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{edBand, edColumn, btColumn, pcField})
        w->setEnabled(on);
    btColumn->setVisible(on);
    QPalette palette = edSQL->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
    edSQL->setPalette(palette);
    // Without a field the edits are emptied as well as disabled, so that the text of a deleted
    // field does not stay on view.
    if (!on) {
        edBand->setEditText(QString());
        edColumn->clear();
        edSQL->clear();
        return;
    }
    TXmlElement& field = m_doc.children[size_t(index)];
    // Showing a field completes it: every child is looked up, and a lookup
    // creates what is missing.
    need(field, QStringLiteral("name"));
    edColumn->setText(need(field, QStringLiteral("caption")).text);
    edBand->setEditText(need(field, QStringLiteral("group")).text);
    need(field, QStringLiteral("isFunction"));
    // The page chosen here is what storeEdits later turns back into the flag. Only 1 selects the
    // function page; a missing or unreadable flag opens as an expression and is stored as 0.
    if (readInt(field, QStringLiteral("isFunction")) == 1) {
        pcField->setCurrentWidget(tsFunction);
    } else {
        pcField->setCurrentWidget(tsExpression);
        edSQL->setPlainText(need(field, QStringLiteral("expression")).text);
    }
}

// Writes everything the edits hold, including the flag and the expression. It is used when a field
// is left, checked or saved, while applyEdits handles the names alone.
void TfmUserField::storeEdits(QTreeWidgetItem* node)
{
    const int index = fieldIndexOf(node);
    if (index < 0)
        return;
    TXmlElement& field = m_doc.children[size_t(index)];
    const QString group = edBand->currentText().trimmed();
    const QString caption = edColumn->text().trimmed();
    if (bands())
        need(field, QStringLiteral("group")).text = group;
    need(field, QStringLiteral("caption")).text = caption;
    // May move the node in the sorted tree; the field reference stays valid because the document
    // keeps its own order.
    node->setText(0, fullName(field));
    // On the function page the stored expression is left alone, because showNode did not load it
    // into the editor.
    if (pcField->currentWidget() == tsFunction) {
        need(field, QStringLiteral("isFunction")).text = QStringLiteral("1");
    } else {
        need(field, QStringLiteral("isFunction")).text = QStringLiteral("0");
        need(field, QStringLiteral("expression")).text = edSQL->toPlainText();
    }
}

// Brings group and caption into the document and the tree as soon as an edit is finished. The
// expression waits for storeEdits.
void TfmUserField::applyEdits(QTreeWidgetItem* node)
{
    const int index = fieldIndexOf(node);
    if (index < 0)
        return;
    TXmlElement& field = m_doc.children[size_t(index)];
    if (bands())
        need(field, QStringLiteral("group")).text = edBand->currentText().trimmed();
    need(field, QStringLiteral("caption")).text = edColumn->text().trimmed();
    node->setText(0, fullName(field));
    if (bands())
        refreshGroupList();
}

void TfmUserField::refreshGroupList()
{
    // Adding the first item to an empty combo box selects it and overwrites the edit, so the typed
    // text is kept here and put back at the end.
    const QString text = edBand->currentText();
    for (const TXmlElement& f : m_doc.children) {
        const QString group = f.childText(QStringLiteral("group"));
        // MatchFixedString ignores case, so "Sales" and "sales" share one entry. Groups are added
        // but not removed, even when no field uses them any longer.
        if (!group.isEmpty() && edBand->findText(group, Qt::MatchFixedString) < 0)
            edBand->addItem(group);
    }
    edBand->setEditText(text);
}

void TfmUserField::edColumnExit()
{
    applyEdits(TreeView->currentItem());
}

// ---- Commands -------------------------------------------------------------------

void TfmUserField::btAddClick()
{
    // Clicking a tool button does not take the focus by default, so editingFinished may not have
    // fired and a caption being typed would otherwise be missed below.
    applyEdits(TreeView->currentItem());
    // Taken before the new field is appended: the last field in document order, or -1 for an empty
    // list.
    const int previous = int(m_doc.children.size()) - 1;
    QStringList captions;
    for (const TXmlElement& f : m_doc.children)
        captions << f.childText(QStringLiteral("caption"));
    TXmlElement field(QStringLiteral("field"));
    // The counter does not go back on deletion, so the name of a field removed in this session is
    // not given to another one.
    ++m_counter;
    field.addChild(QStringLiteral("name"), kPrefix + QString::number(m_counter));
    field.addChild(QStringLiteral("caption"), freeCaption(captions, Translate(QStringLiteral("Новое поле"))));
    QString group;
    if (bands()) {
        // A new field joins the group of the last one; in an empty list it takes the first known
        // group, and failing that a default name.
        if (previous >= 0)
            group = m_doc.children[size_t(previous)].childText(QStringLiteral("group"));
        else if (edBand->count() > 0)
            group = edBand->itemText(0);
        else
            group = Translate(QStringLiteral("Новая группа"));
    }
    field.addChild(QStringLiteral("group"), group);
    field.addChild(QStringLiteral("isFunction"), QStringLiteral("0"));
    field.addChild(QStringLiteral("expression"));
    m_doc.children.push_back(std::move(field));
    m_ids.push_back(m_nextId++);
    QTreeWidgetItem* node = addNode(int(m_doc.children.size()) - 1);
    // setCurrentItem emits nothing for a node that is already current, so the field is then shown
    // directly. Otherwise the signal also stores the previous field's expression, which applyEdits
    // did not do.
    if (TreeView->currentItem() == node)
        showNode(node);
    else
        TreeView->setCurrentItem(node);
    if (edBand->isVisible())
        edBand->setFocus();
    else
        edColumn->setFocus();
}

void TfmUserField::btDeleteClick()
{
    QTreeWidgetItem* node = TreeView->currentItem();
    const int index = fieldIndexOf(node);
    if (index < 0 || !AskOkCancel(QStringLiteral("Поле будет удалено.")))
        return;
    // The index is used for both lists before the node goes, as it can no longer be looked up once
    // the id is erased.
    m_doc.children.erase(m_doc.children.begin() + index);
    m_ids.erase(m_ids.begin() + index);
    {
        // The node goes without its edits being stored into a field that is gone.
        const QSignalBlocker block(TreeView);
        delete node;
    }
    // With signals blocked, the tree's move to another node went unnoticed, so the edits are
    // refreshed by hand. When no node is left they are emptied.
    showNode(TreeView->currentItem());
}

void TfmUserField::SpeedButton3Click()
{
    if (!TreeView->currentItem() || !AskOkCancel(QStringLiteral("Все дополнительные поля будут удалены.")))
        return;
    m_doc.children.clear();
    m_ids.clear();
    {
        const QSignalBlocker block(TreeView);
        TreeView->clear();
    }
    showNode(nullptr);
}

void TfmUserField::btColumnClick()
{
    const QString caption = automaticCaption(edSQL->toPlainText());
    if (!caption.isEmpty()) {
        // setText does not trigger editingFinished, so the new caption has to be applied
        // explicitly.
        edColumn->setText(caption);
        applyEdits(TreeView->currentItem());
    }
}

void TfmUserField::btSQLCopyClick()
{
    // Qt separates the paragraphs of a selection with U+2029, which other programs would not read
    // as line breaks. With nothing selected the whole expression is copied.
    const QString selected = edSQL->textCursor().selectedText().replace(QChar(0x2029), u'\n');
    QApplication::clipboard()->setText(selected.isEmpty() ? edSQL->toPlainText() : selected);
}

void TfmUserField::btSQLPasteClick()
{
    edSQL->paste();
}

void TfmUserField::btSQLCheckClick()
{
    const int index = fieldIndexOf(TreeView->currentItem());
    if (index < 0)
        return;
    // check reads the document, not the editor, so the text on screen has to be stored first.
    storeEdits(TreeView->currentItem());
    check(index);
}

// Checks the field at the index, or all fields for -1. It has no result: a failure counts only
// when thrown, and that is what stops save before it copies.
void TfmUserField::check(int index)
{
    // A scratch statement: the caller's list without its user fields and
    // conditions, so that only the expressions decide whether it compiles.
    TJTable scratchTable;
    scratchTable.setJClient(m_table->JClient);
    // Declared after scratchTable so that it is destroyed first, while the table it was given
    // still exists.
    TSelection scratch;
    scratch.setTable(&scratchTable);
    scratch.assign(*m_selection);
    scratch.setSchema(m_selection->schema());
    scratch.removeUserFields();
    scratch.where.clear();
    scratch.additionalWhere.clear();
    for (int i = 0; i < int(m_doc.children.size()); ++i) {
        if (index >= 0 && i != index)
            continue;
        const TXmlElement& field = m_doc.children[size_t(i)];
        // Only a stored 0 passes; a missing flag reads as -1 and is refused like a function field.
        if (readInt(field, QStringLiteral("isFunction")) != 0)
            throw Error(QStringLiteral("Feature is not implemented (TSelection.loadUserFields)."));
        // Each field starts its own chain: a field that uses one checked
        // before it is no cycle.
        QStringList chain{fullName(field)};
        // The working copy is passed along so that an expression is resolved against the user
        // fields as edited here, not as last saved.
        const QString sql = scratch.humanTextToSQL(field.childText(QStringLiteral("expression")), true, true, &m_doc,
                                                   &chain);
        TSelectionColumn* column = scratch.addCol(sql, field.childText(QStringLiteral("name")));
        column->userField = true;
        column->band = field.childText(QStringLiteral("group"));
        column->caption = field.childText(QStringLiteral("caption"));
    }
    scratchTable.setSqlText(scratch.getSQL());
    scratchTable.prepare(30);
}

void TfmUserField::save()
{
    // The order matters: the edits are stored, the names compared and the expressions checked
    // before the caller's element is touched, so an error at any of these steps leaves it as it
    // was.
    storeEdits(TreeView->currentItem());
    QStringList seen;
    for (const TXmlElement& f : m_doc.children) {
        // With bands, "Sales.Total" and "Stock.Total" may coexist; without bands both count as
        // "Total" and the second is refused.
        const QString name = fullName(f);
        if (std::any_of(seen.begin(), seen.end(), [&](const QString& s) { return IsSameText(s, name); }))
            RaiseErrorFmt(QStringLiteral("Наименования полей должны быть уникальными. Переименуйте или удалите одно из "
                                         "полей \"%\"."),
                          {name});
        seen << name;
    }
    check(-1);
    m_elem = m_doc;
}

void TfmUserField::btOkClick()
{
    // An exception from here skips accept and the dialog stays open for correction. After success
    // both elements hold the same text, so formClose has nothing to ask.
    save();
    accept();
}

void TfmUserField::btCancelClick()
{
    reject();
}

bool TfmUserField::formClose()
{
    // Includes the text still in the edits, so that an expression typed just before closing counts
    // as a change.
    storeEdits(TreeView->currentItem());
    TXmlElement named = m_elem;
    if (named.name.isEmpty())
        named.name = m_doc.name;
    if (textOf(m_doc) != textOf(named)) {
        switch (AskYesNoCancel(QStringLiteral("Сохранить изменения?"))) {
        case idYes:
            // A failed save closes all the same, leaving the caller's element
            // as it was; the user has seen why.
            Guarded([this] { save(); });
            break;
        case idNo:
            break;
        default:
            // Tells done to keep the dialog open, with the edits already in the working copy.
            return false;
        }
    }
    if (TfmManager* m = manager()) {
        m->savePosition(kFormName, this);
        // Stores the left panel's width under the same key the constructor reads. This is reached
        // only when the dialog really closes.
        m->putValue(kFormName, kFormName, QStringLiteral("Width"), pnLeft->width());
    }
    return true;
}

void TfmUserField::done(int result)
{
    // OK, Cancel, Esc and the window's close button all arrive here. The flag is set only after
    // formClose agreed, so a refused close can be tried again, while a repeated call after closing
    // asks nothing twice.
    if (m_closing || !formClose())
        return;
    m_closing = true;
    QDialog::done(result);
}

} // namespace zx

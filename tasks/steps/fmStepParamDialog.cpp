/*
 * Shows the parameters of a task as a two-column tree, one editor per row, and writes the edited
 * values back when OK is pressed. The constructor builds the window and then the rows, whose
 * editor kind follows the parameter's type. From then on the rows vector is the shared state:
 * editors, choosers and the description panel work on its elements, and signal handlers refer to
 * them by reference or by index, so it must not grow or be reordered once the editors exist. On OK
 * the rows are converted to stored values first and applied together afterwards, and the dialog
 * closes only if that succeeded.
 */
#include "tasks/steps/fmStepParamDialog.h"

#include "tasks/steps/StepCardRows.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "tasks/steps/StepModalNames.h"
#include "tasks/steps/StepStart.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace zx {

namespace {

constexpr int kParamTimeoutSec = 30;

// The stored masks write "c" for any character, "l" for a letter, "a" for a
// letter or digit, "0" for a digit and "9" for an optional one; the editor's
// input masks name them otherwise.
void limitLength(QPlainTextEdit* memo, int maxLength)
{
    // Setting the cut text fires textChanged again from inside this handler; the nested call finds
    // the length within the limit and does nothing, so it ends there. With maxLength 5, pasting
    // "abcdefg" leaves "abcde". The cursor is moved to the end because setPlainText puts it back
    // at the start.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() > maxLength) {
            memo->setPlainText(text.left(maxLength));
            QTextCursor cursor = memo->textCursor();
            cursor.movePosition(QTextCursor::End);
            memo->setTextCursor(cursor);
        }
    });
}

} // namespace

// Returns a reference to a static function object, so a caller can assign another way of running
// the dialog and it stays in force for later calls.
std::function<int(TfmStepParamDialog&)>& TfmStepParamDialog::execDialog()
{
    static std::function<int(TfmStepParamDialog&)> exec = [](TfmStepParamDialog& d) { return d.exec(); };
    return exec;
}

// A QDomElement copy refers to the same node as the original, so changes made through m_root show
// in the caller's document. The parameter list, in contrast, is the dialog's own.
TfmStepParamDialog::TfmStepParamDialog(TJClient& client, QDomElement aRoot, std::vector<TStepParam> b,
                                       const QString& caption, QWidget* parent)
    : QDialog(parent), m_client(client), m_root(std::move(aRoot)), m_b(std::move(b))
{
    setObjectName(QStringLiteral("fmStepParamDialog"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->header()->setStretchLastSection(true);
    tree->setColumnWidth(0, 283);
    tree->setRootIsDecorated(true);
    layout->addWidget(tree, 1);
    pnDescr = new QWidget(this);
    pnDescr->setObjectName(QStringLiteral("pnDescr"));
    pnDescr->setAutoFillBackground(true);
    QPalette grey = pnDescr->palette();
    grey.setColor(QPalette::Window, QColor(Qt::gray));
    grey.setColor(QPalette::WindowText, QColor(Qt::white));
    pnDescr->setPalette(grey);
    auto* d = new QVBoxLayout(pnDescr);
    d->setContentsMargins(4, 4, 4, 4);
    lbDescr = new QLabel(pnDescr);
    lbDescr->setObjectName(QStringLiteral("lbDescr"));
    lbDescr->setWordWrap(true);
    d->addWidget(lbDescr);
    layout->addWidget(pnDescr);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (applyRows())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before buildRows, so selecting the first row there already updates the
    // description.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { showDescription(); });
    resize(640, 480);
    // Runs before the rows exist, so it meets just the fixed widgets; captions and values of
    // parameters are added afterwards as they come.
    TranslateComponent(this);
    buildRows();
}

TfmStepParamDialog::~TfmStepParamDialog() = default;

// Finds the heading for a group or adds it at the end of the top level. Case is ignored, so "Main"
// and "main" share one heading, spelled as it first appeared.
QTreeWidgetItem* TfmStepParamDialog::categoryItem(const QString& group)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // The UserRole flag tells headings from parameters without a group, which are top-level
        // items too and may carry the same text.
        if (item->data(0, Qt::UserRole).toBool() && item->text(0).compare(group, Qt::CaseInsensitive) == 0)
            return item;
    }
    auto* item = new QTreeWidgetItem(tree, {group});
    item->setData(0, Qt::UserRole, true);
    item->setFirstColumnSpanned(true);
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    return item;
}

void TfmStepParamDialog::buildRows()
{
    const auto evaluate = [this](const QString& expression) {
        return TSystemRequests(m_client).evaluateExpression(expression, kParamTimeoutSec);
    };
    // The vector is filled completely before any editor is made. makeEditor keeps a reference or
    // an index to its row, and a later push_back could move the elements and leave such a
    // reference dangling.
    for (TStepStartRow& start : StepStartRows(m_root, m_b, evaluate)) {
        TRow row;
        row.paramIndex = start.paramIndex;
        row.param = std::move(start.param);
        row.text = std::move(start.text);
        rows.push_back(std::move(row));
    }
    for (TRow& row : rows) {
        QTreeWidgetItem* parent =
            row.param.group.trimmed().isEmpty() ? nullptr : categoryItem(row.param.group);
        row.item = parent ? new QTreeWidgetItem(parent, {row.param.caption})
                          : new QTreeWidgetItem(tree, {row.param.caption});
        row.editor = makeEditor(row);
        tree->setItemWidget(row.item, 1, row.editor);
    }
    tree->expandAll();
    if (!rows.empty())
        tree->setCurrentItem(rows.front().item);
    // With no rows the current item never changes and the signal does not fire; this call then
    // hides the empty description panel.
    showDescription();
}

// Besides returning the widget, fills the parts of the row the widget cannot hold: id for "modal",
// ids and names for "sqllist". The type is compared in lower case. The row must be an element of
// rows, since its index is computed from its address.
QWidget* TfmStepParamDialog::makeEditor(TRow& row)
{
    const TStepParam& p = row.param;
    const QString type = p.type.toLower();
    if (type == u"string" || type == u"folder" || type == u"integer" || type == u"double" || type == u"date"
        || type == u"datetime" || type == u"time") {
        auto* edit = new QLineEdit(tree);
        if (type == u"string" || type == u"folder") {
            // Mask and length limit go in before the text, so the initial value is already subject
            // to them.
            if (!p.mask.isEmpty())
                edit->setInputMask(StepInputMask(p.mask.toLower()));
            if (p.hasMaxLength())
                edit->setMaxLength(p.maxLength);
            edit->setText(row.text);
        } else if (type == u"integer") {
            auto* v = new QIntValidator(edit);
            if (p.hasRange())
                v->setRange(int(p.minValue), int(p.maxValue));
            edit->setValidator(v);
            edit->setText(row.text);
        } else if (type == u"double") {
            auto* v = new QDoubleValidator(edit);
            // The validator, the shown text and the conversion in applyRows share one locale, so a
            // decimal separator accepted while typing is also the one expected when the value is
            // stored.
            v->setLocale(locale);
            if (p.hasRange())
                v->setRange(p.minValue, p.maxValue, 15);
            edit->setValidator(v);
            edit->setText(StepStartShownDouble(row.text, locale));
        } else if (type == u"time") {
            edit->setText(StepStartShownTime(row.text, locale));
        } else {
            edit->setText(StepStartShownDateTime(row.text, locale));
        }
        return edit;
    }
    if (type == u"checkbox") {
        auto* box = new QCheckBox(tree);
        box->setChecked(row.text == u"1");
        // The clicked signal comes from the user, not from setChecked, so showing the initial
        // state does not mark the row as touched.
        connect(box, &QCheckBox::clicked, this, [&row] { row.clicked = true; });
        return box;
    }
    if (type == u"modal" || type == u"sqllist") {
        auto* host = new QWidget(tree);
        auto* h = new QHBoxLayout(host);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* edit = new QLineEdit(host);
        edit->setObjectName(QStringLiteral("edit"));
        edit->setReadOnly(true);
        h->addWidget(edit, 1);
        auto* choose = new QToolButton(host);
        choose->setObjectName(QStringLiteral("btChoose"));
        choose->setText(QStringLiteral("..."));
        h->addWidget(choose);
        const int index = int(&row - rows.data());
        const QString names = StepModalNames(m_client, p.modalFI, row.text, p.modalField);
        if (type == u"modal") {
            // Blank or non-numeric text gives 0, which stands for nothing chosen; the open button
            // does nothing for it.
            row.id = row.text.trimmed().isEmpty() ? 0 : row.text.trimmed().toInt();
            edit->setText(names);
            auto* open = new QToolButton(host);
            open->setObjectName(QStringLiteral("btOpen"));
            open->setIcon(QIcon::fromTheme(QStringLiteral("document-open"), host->style()->standardIcon(QStyle::SP_FileDialogContentsView)));
            h->addWidget(open);
            connect(choose, &QToolButton::clicked, this, [this, index] { Guarded([&] { chooseModal(rows[size_t(index)]); }); });
            connect(open, &QToolButton::clicked, this, [this, index] {
                Guarded([&] {
                    const TRow& r = rows[size_t(index)];
                    TFmInterface* fi = FindStepInterface(r.param.modalFI);
                    if (r.id != 0 && fi->Card)
                        fi->Card->open({}, QString::number(r.id), true);
                });
            });
        } else {
            row.ids = row.text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            // One piece or none may mean that the list is separated by bare line feeds, so it is
            // split again on any run of CR and LF: "12\n15" gives one piece at first and two here.
            // A single id comes out the same.
            if (row.ids.size() <= 1)
                row.ids = row.text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
            for (QString& id : row.ids)
                id = id.trimmed();
            row.names = names.split(QStringLiteral("\r\n"));
            QStringList shown;
            for (const QString& n : row.names)
                shown << n.trimmed();
            edit->setText(names.isEmpty() ? QString() : shown.join(QStringLiteral(", ")));
            connect(choose, &QToolButton::clicked, this, [this, index] { Guarded([&] { editSqlList(rows[size_t(index)]); }); });
        }
        return host;
    }
    if (type == u"memo" || type == u"script") {
        auto* memo = new QPlainTextEdit(tree);
        memo->setPlainText(row.text);
        memo->setFixedHeight(2 * memo->fontMetrics().height() + 12);
        if (p.hasMaxLength())
            limitLength(memo, p.maxLength);
        return memo;
    }
    if (type == u"combobox") {
        auto* combo = new QComboBox(tree);
        for (const TStepComboItem& item : p.dataset)
            combo->addItem(item.value);
        // findText gives -1 when no item matches, which leaves the box without a selection and its
        // shown text empty.
        combo->setCurrentIndex(combo->findText(StepComboText(p, row.text)));
        return combo;
    }
    // Raised while the constructor is still building rows, so one unknown type prevents the whole
    // dialog from being created.
    throw Error(QStringLiteral("Unknown field type %1 (TfmStepParamDialog.FormShow).").arg(p.type));
}

// A group heading belongs to no row, so selecting one leaves the text empty and hides the panel.
void TfmStepParamDialog::showDescription()
{
    QString descr;
    for (const TRow& row : rows)
        if (row.item == tree->currentItem())
            descr = row.param.descr.trimmed();
    lbDescr->setText(descr);
    pnDescr->setVisible(!descr.isEmpty());
}

// The pointer leads into rows; null when no parameter has that name.
TfmStepParamDialog::TRow* TfmStepParamDialog::findRow(const QString& name)
{
    for (TRow& row : rows)
        if (row.param.name.compare(name, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

QString TfmStepParamDialog::shownText(const TRow& row) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(row.editor))
        return edit->text();
    if (auto* box = qobject_cast<QCheckBox*>(row.editor))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* memo = qobject_cast<QPlainTextEdit*>(row.editor))
        return memo->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(row.editor))
        return combo->currentText();
    // "modal" and "sqllist" rows have a plain host widget as editor, so their text is read from
    // the inner line edit, found by its object name.
    if (row.editor)
        if (auto* edit = row.editor->findChild<QLineEdit*>(QStringLiteral("edit")))
            return edit->text();
    return {};
}

// Has no branch for "modal" and "sqllist" rows: their value is an id or a list of ids, which text
// alone cannot set.
void TfmStepParamDialog::setShownText(TRow& row, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(row.editor))
        edit->setText(text);
    else if (auto* box = qobject_cast<QCheckBox*>(row.editor)) {
        box->setChecked(text == u"1");
        // setChecked does not emit clicked, so the flag is set by hand; otherwise rowText would go
        // on returning the initial text.
        row.clicked = true;
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(row.editor))
        memo->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(row.editor))
        combo->setCurrentIndex(combo->findText(text));
}

// Gives the value to store, which can differ from what is shown: ids in place of names, and for an
// untouched checkbox the original text. An empty initial value shows as unticked but stays empty,
// and turns into "0" or "1" only after a click.
QString TfmStepParamDialog::rowText(const TRow& row) const
{
    const QString type = row.param.type.toLower();
    if (type == u"checkbox")
        return row.clicked ? shownText(row) : row.text;
    if (type == u"modal")
        return QString::number(row.id);
    if (type == u"sqllist")
        return row.ids.join(QStringLiteral("\r\n"));
    return shownText(row);
}

void TfmStepParamDialog::chooseModal(TRow& row)
{
    TFmInterface* fi = FindStepInterface(row.param.modalFI);
    // The chooser gets local copies, so cancelling leaves both the row and its shown name as they
    // were.
    int id = row.id;
    QString name = shownText(row);
    if (!StepChooser()(fi, this, row.param.caption, row.param.modalFilter, row.param.modalField, id, name))
        return;
    row.id = id;
    if (auto* edit = row.editor->findChild<QLineEdit*>(QStringLiteral("edit")))
        edit->setText(name);
}

void TfmStepParamDialog::editSqlList(TRow& row)
{
    TFmInterface* fi = FindStepInterface(row.param.modalFI);
    TfmStepParamDialogSqlList list(row.param.caption, row.param.descr.trimmed(), row.ids, row.names, fi,
                                   row.param.modalFilter, row.param.modalField, this);
    // The result of running the list dialog is not looked at; changed() alone decides whether its
    // ids and names are taken over.
    TfmStepParamDialogSqlList::execDialog()(list);
    if (!list.changed())
        return;
    row.ids = list.ids();
    row.names = list.names();
    QStringList shown;
    for (const QString& n : row.names)
        shown << n.trimmed();
    if (auto* edit = row.editor->findChild<QLineEdit*>(QStringLiteral("edit")))
        edit->setText(shown.join(QStringLiteral(", ")));
}

bool TfmStepParamDialog::applyRows()
{
    return Guarded([&] {
        // One slot per parameter, including those without a row. With five parameters and rows for
        // indexes 0 and 3, slots 1, 2 and 4 stay nullopt, which keeps "not shown here" apart from
        // an empty value.
        std::vector<std::optional<QString>> values(m_b.size());
        for (const TRow& row : rows)
            values[size_t(row.paramIndex)] = StepStartStoredValue(row.param, rowText(row), locale);
        // Reached only after every row has been converted; if a conversion throws, nothing has
        // been applied yet.
        StepStartApply(m_root, m_b, values);
    });
}

} // namespace zx

/*
 * Edits one parameter of a task step in a modal dialog, either as a value in an editor picked by
 * the parameter's type or as an expression on a second page. The constructor fills both pages, and
 * later edits raise m_changed. OK, or Yes to the closing question, runs apply(), which moves the
 * editor's content into m_row and calls Posted; without a change it leaves the row alone. The
 * editor pointer that makeEditor() sets decides what apply(), insertTag() and the search work on.
 * For a list, m_ids holds the ids behind the visible names, and both must keep the same length and
 * order.
 */
#include "tasks/steps/fmStepCardParam.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "tasks/steps/StepCodeEdit.h"
#include "tasks/steps/StepModalNames.h"
#include "tasks/steps/fmStepParamDialogSqlList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace zx {

namespace {

constexpr int kEvaluateTimeoutSec = 30;
// The date part given to a value of type "time", because StepDateTimeText takes a full date and
// time. Reading such a value back keeps only its time, so this date isn't shown.
const QDate kSerialZero(1899, 12, 30);

QFont codeFont()
{
    QFont f(QStringLiteral("Courier New"), 9);
    // Where Courier New isn't installed, the hint makes Qt look for another fixed-width font, so
    // columns of code still line up.
    f.setStyleHint(QFont::Monospace);
    return f;
}

QPlainTextEdit* codeEditor(QWidget* parent, const char* name)
{
    auto* e = new TStepCodeEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QString typeError(const QString& type)
{
    return QStringLiteral("Unknown field type ") + type + QStringLiteral(" (TfmStepCardParam.FormShow).");
}

} // namespace

// Returns a reference to one function shared by the whole process, so assigning to it replaces how
// the dialog is run, for instance with one that answers without showing a window. A replacement
// stays in force until another is assigned.
std::function<int(TfmStepCardParam&)>& TfmStepCardParam::execDialog()
{
    static std::function<int(TfmStepCardParam&)> exec = [](TfmStepCardParam& d) { return d.exec(); };
    return exec;
}

// Throws Error when makeEditor() meets an unknown type or a modal id that isn't a number, so the
// dialog must be created where errors are handled. The type is compared in lower case: "ComboBox"
// and "combobox" give the same editor. The client may be null; the button that evaluates the
// expression then does nothing.
TfmStepCardParam::TfmStepCardParam(TStepCardRow& row, const TStepParam& metadata, TJClient* client,
                                   QWidget* parent)
    : QDialog(parent), m_row(row), m_meta(metadata), m_client(client), m_type(row.type.toLower())
{
    setObjectName(QStringLiteral("fmStepCardParam"));
    setWindowTitle(row.caption);
    setMinimumSize(400, 230);
    auto* layout = new QVBoxLayout(this);

    pnDescr = new QFrame(this);
    pnDescr->setObjectName(QStringLiteral("pnDescr"));
    pnDescr->setAutoFillBackground(true);
    QPalette pal = pnDescr->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pnDescr->setPalette(pal);
    auto* descrLayout = new QVBoxLayout(pnDescr);
    lbDescr = new QLabel(row.descr, pnDescr);
    lbDescr->setObjectName(QStringLiteral("lbDescr"));
    lbDescr->setWordWrap(true);
    descrLayout->addWidget(lbDescr);
    pnDescr->setVisible(!row.descr.isEmpty());
    layout->addWidget(pnDescr);

    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    auto* pageValue = new QWidget(pageControl);
    pageValue->setObjectName(QStringLiteral("tsValue"));
    auto* valueLayout = new QVBoxLayout(pageValue);
    btInsert = new QToolButton(pageValue);
    btInsert->setObjectName(QStringLiteral("btInsert"));
    btInsert->setText(QStringLiteral("Вставить"));
    btInsert->setPopupMode(QToolButton::InstantPopup);
    auto* tagMenu = new QMenu(btInsert);
    for (const TStepTag& tag : m_meta.tags) {
        // The menu action runs long after this loop has ended, so it captures its own copy of the
        // name.
        const QString name = tag.name;
        tagMenu->addAction(tag.caption, this, [this, name] { insertTag(name); });
    }
    btInsert->setMenu(tagMenu);
    btInsert->setVisible(!m_meta.tags.empty());
    valueLayout->addWidget(btInsert, 0, Qt::AlignLeft);
    auto* panel = new QWidget(pageValue);
    panel->setObjectName(QStringLiteral("pnValue"));
    valueLayout->addWidget(panel, 1);
    pageControl->addTab(pageValue, QStringLiteral("Значение"));

    auto* pageExpression = new QWidget(pageControl);
    pageExpression->setObjectName(QStringLiteral("tsExpression"));
    auto* exprLayout = new QVBoxLayout(pageExpression);
    btEvaluate = new QPushButton(QStringLiteral("Вычислить"), pageExpression);
    btEvaluate->setObjectName(QStringLiteral("btEvaluate"));
    exprLayout->addWidget(btEvaluate, 0, Qt::AlignLeft);
    edExpression = codeEditor(pageExpression, "edExpression");
    edExpression->setPlainText(row.expression);
    exprLayout->addWidget(edExpression, 1);
    pageControl->addTab(pageExpression, QStringLiteral("Выражение"));
    layout->addWidget(pageControl, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    makeEditor(panel);
    // The page is chosen before currentChanged is connected below, so opening a row that holds an
    // expression doesn't count as an edit.
    pageControl->setCurrentIndex(row.isExpression == 1 ? 1 : 0);
    resize(520, 340);

    connect(edExpression, &QPlainTextEdit::textChanged, this, [this] { setChanged(); });
    // Changing the page is an edit in itself, because the open page decides whether apply() stores
    // a value or an expression.
    connect(pageControl, &QTabWidget::currentChanged, this, [this] { setChanged(); });
    connect(btEvaluate, &QPushButton::clicked, this, [this] { Guarded([this] { evaluateClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] {
        // The dialog closes only when Guarded reports success. If apply() throws, it stays open
        // with what the user typed, and OK can be pressed again.
        if (Guarded([this] { apply(); })) {
            m_answered = true;
            accept();
        }
    });
    connect(btCancel, &QPushButton::clicked, this, &TfmStepCardParam::reject);
    // Runs after makeEditor(), so the texts of the type's own editor are translated together with
    // the rest.
    TranslateComponent(this);
    m_loading = false;
    // Reset last, so that nothing done while filling or translating the controls leaves the new
    // dialog marked as changed.
    m_changed = false;
}

// Creates one editor for the type and sets the matching pointer, leaving the others null; apply()
// relies on that to know where to read. Change signals are connected after the stored value is
// loaded, so loading doesn't mark the dialog changed. A new type needs a branch here and, if it
// brings a new kind of editor, one in apply() too.
void TfmStepCardParam::makeEditor(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString& t = m_type;
    if (t == u"string" || t == u"folder") {
        edText = new QLineEdit(panel);
        edText->setObjectName(QStringLiteral("edText"));
        if (!m_meta.mask.isEmpty())
            edText->setInputMask(StepInputMask(m_meta.mask.toLower()));
        // Without a mask, a stored text longer than the limit is already cut when it is loaded.
        // The cut isn't an edit, so the row keeps its full text until the user changes something
        // and applies it.
        if (m_meta.hasMaxLength())
            edText->setMaxLength(m_meta.maxLength);
        edText->setText(m_row.value);
        connect(edText, &QLineEdit::textChanged, this, [this] { setChanged(); });
        editor = edText;
    } else if (t == u"integer" || t == u"double") {
        edNumber = new QDoubleSpinBox(panel);
        edNumber->setObjectName(QStringLiteral("edNumber"));
        // Whole numbers for "integer", fractions for "double", as the start
        // dialog takes them.
        edNumber->setDecimals(t == u"integer" ? 0 : 6);
        // A spin box starts with the range 0 to 99.99 and two decimals, so decimals and range must
        // be set before the value: otherwise 250 would become 99.99. An empty row leaves the box
        // at 0, or at the nearest bound if the range excludes 0.
        if (m_meta.hasRange())
            edNumber->setRange(m_meta.minValue, m_meta.maxValue);
        else
            edNumber->setRange(-1e15, 1e15);
        if (!m_row.value.trimmed().isEmpty())
            edNumber->setValue(StepNumberFromText(m_row.value.trimmed()));
        connect(edNumber, &QDoubleSpinBox::valueChanged, this, [this] { setChanged(); });
        editor = edNumber;
    } else if (t == u"date" || t == u"datetime") {
        edDate = new QDateTimeEdit(panel);
        edDate->setObjectName(QStringLiteral("edDate"));
        edDate->setCalendarPopup(true);
        edDate->setDisplayFormat(t == u"date" ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        // An empty row shows today at midnight, but this is only a proposal: the row stays empty
        // unless something is changed before OK.
        edDate->setDateTime(m_row.value.trimmed().isEmpty() ? QDateTime(QDate::currentDate(), QTime(0, 0))
                                                             : StepDateTimeFromText(m_row.value.trimmed()));
        connect(edDate, &QDateTimeEdit::dateTimeChanged, this, [this] { setChanged(); });
        editor = edDate;
    } else if (t == u"time") {
        edTime = new QTimeEdit(panel);
        edTime->setObjectName(QStringLiteral("edTime"));
        edTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        if (!m_row.value.trimmed().isEmpty())
            edTime->setTime(StepDateTimeFromText(m_row.value.trimmed()).time());
        connect(edTime, &QTimeEdit::timeChanged, this, [this] { setChanged(); });
        editor = edTime;
    } else if (t == u"checkbox") {
        edCheck = new QCheckBox(QStringLiteral("Выбрано"), panel);
        edCheck->setObjectName(QStringLiteral("edCheck"));
        // Only the exact text "1" counts as checked; an empty or any other value shows as
        // unchecked. apply() writes back "1" or "0".
        edCheck->setChecked(m_row.value == u"1");
        connect(edCheck, &QCheckBox::toggled, this, [this] { setChanged(); });
        editor = edCheck;
    } else if (t == u"modal") {
        const QString id = m_row.value.trimmed();
        bool ok = true;
        // An id of 0 means that nothing is chosen, and an empty value is read as 0. Other text
        // that isn't an integer stops the dialog from being created.
        m_modalId = id.isEmpty() ? 0 : id.toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("\"%1\" is not a valid integer value.").arg(m_row.value));
        auto* host = new QWidget(panel);
        auto* h = new QHBoxLayout(host);
        h->setContentsMargins(0, 0, 0, 0);
        edModal = new QLineEdit(host);
        edModal->setObjectName(QStringLiteral("edModal"));
        edModal->setReadOnly(true);
        // The name comes from the row as it was stored, so showing it needs no lookup by id.
        edModal->setText(m_row.modalValue);
        btChoose = new QToolButton(host);
        btChoose->setObjectName(QStringLiteral("btChoose"));
        btChoose->setText(QStringLiteral("..."));
        btOpen = new QToolButton(host);
        btOpen->setObjectName(QStringLiteral("btOpen"));
        btOpen->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        h->addWidget(edModal, 1);
        h->addWidget(btChoose);
        h->addWidget(btOpen);
        connect(btChoose, &QToolButton::clicked, this, [this] { Guarded([this] { chooseClick(); }); });
        connect(btOpen, &QToolButton::clicked, this, [this] { Guarded([this] { openClick(); }); });
        editor = host;
    } else if (t == u"memo" || t == u"script") {
        edMemo = t == u"memo" ? new QPlainTextEdit(panel) : codeEditor(panel, "edMemo");
        edMemo->setObjectName(QStringLiteral("edMemo"));
        edMemo->setFont(codeFont());
        edMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
        edMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edMemo->setPlainText(m_row.value);
        // The limit applies to "memo" only; a script can have any length. A stored memo over the
        // limit is shown whole and is cut at the first edit.
        const int maxLength = t == u"memo" && m_meta.hasMaxLength() ? m_meta.maxLength : 0;
        connect(edMemo, &QPlainTextEdit::textChanged, this, [this, maxLength] {
            if (maxLength > 0 && edMemo->toPlainText().size() > maxLength) {
                // With a limit of 10, a paste that makes 12 characters keeps the first 10.
                // setPlainText fires textChanged again, but the nested call finds 10 characters
                // and cuts nothing, so the recursion ends there. The caret would jump to the
                // start, hence the move to the end.
                edMemo->setPlainText(edMemo->toPlainText().left(maxLength));
                edMemo->moveCursor(QTextCursor::End);
            }
            setChanged();
        });
        editor = edMemo;
    } else if (t == u"combobox") {
        edCombo = new QComboBox(panel);
        edCombo->setObjectName(QStringLiteral("edCombo"));
        edCombo->setEditable(false);
        for (const TStepComboItem& item : m_meta.dataset)
            edCombo->addItem(item.value);
        // The item is found by its stored name, not by its id. A name that is no longer in the
        // dataset gives -1, and the box shows no choice.
        edCombo->setCurrentIndex(edCombo->findText(m_row.modalValue, Qt::MatchExactly));
        connect(edCombo, &QComboBox::currentIndexChanged, this, [this] { setChanged(); });
        editor = edCombo;
    } else if (t == u"sqllist") {
        auto* host = new QWidget(panel);
        auto* v = new QVBoxLayout(host);
        v->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout;
        const auto button = [&](QPushButton*& b, const char* name, const char* text) {
            b = new QPushButton(QString::fromUtf8(text), host);
            b->setObjectName(QLatin1String(name));
            bar->addWidget(b);
        };
        button(btListAdd, "btAdd", "Добавить");
        button(btListDelete, "btDelete", "Удалить");
        button(btListDeleteAll, "btDeleteAll", "Удалить все");
        button(btListUp, "btUp", "Вверх");
        button(btListDown, "btDown", "Вниз");
        bar->addStretch();
        v->addLayout(bar);
        edList = new QListWidget(host);
        edList->setObjectName(QStringLiteral("edList"));
        v->addWidget(edList, 1);
        // Trimming removes the "\r" left by "\r\n" line ends: "7\r\n9" splits into "7\r" and "9"
        // and gives the ids 7 and 9. Blank lines are dropped.
        for (const QString& id : m_row.value.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!id.trimmed().isEmpty())
                m_ids << id.trimmed();
        // Empty names are kept, since a name belongs to an id by its position. An id without a
        // name gets an empty item, so edList and m_ids start with equal lengths.
        const QStringList names = m_row.modalValue.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < m_ids.size(); ++i)
            edList->addItem(i < names.size() ? names[i].trimmed() : QString());
        connect(btListAdd, &QPushButton::clicked, this, [this] { Guarded([this] { listAddClick(); }); });
        connect(btListDelete, &QPushButton::clicked, this, [this] { listDeleteClick(); });
        connect(btListDeleteAll, &QPushButton::clicked, this, [this] { listDeleteAllClick(); });
        connect(btListUp, &QPushButton::clicked, this, [this] { listMoveClick(-1); });
        connect(btListDown, &QPushButton::clicked, this, [this] { listMoveClick(1); });
        editor = host;
    } else {
        throw Error(typeError(m_row.type));
    }
    // One-line editors keep their own height and are pushed to the top by the stretch below; the
    // memo, script and list editors fill the page.
    const bool singleLine = edText || edNumber || edDate || edTime || edCheck || edModal || edCombo;
    layout->addWidget(editor, singleLine ? 0 : 1);
    if (singleLine)
        layout->addStretch();
}

// Index 1 is the expression page because the constructor adds it second; reordering the tabs would
// break this, showExpressionPage() and the choice of the first page.
bool TfmStepCardParam::onExpressionPage() const
{
    return pageControl->currentIndex() == 1;
}

void TfmStepCardParam::showExpressionPage(bool on)
{
    pageControl->setCurrentIndex(on ? 1 : 0);
}

// Does nothing, and doesn't call Posted, when there was no edit. The new state is built in a copy
// and assigned in one step, so an exception while reading the editor leaves m_row as it was.
void TfmStepCardParam::apply()
{
    if (!m_changed)
        return;
    TStepCardRow r = m_row;
    if (edList) {
        QStringList names;
        for (int i = 0; i < edList->count(); ++i)
            names << edList->item(i)->text().trimmed();
        QStringList ids;
        for (const QString& id : m_ids)
            ids << id.trimmed();
        r.value = ids.join(QStringLiteral("\r\n"));
        r.modalValue = names.join(QStringLiteral("\r\n"));
    } else if (edText) {
        r.value = edText->text();
    } else if (edNumber) {
        r.value = StepNumberText(edNumber->value());
    } else if (edDate) {
        r.value = StepDateTimeText(edDate->dateTime());
    } else if (edTime) {
        r.value = StepDateTimeText(QDateTime(kSerialZero, edTime->time()));
    } else if (edCheck) {
        r.value = edCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    } else if (edModal) {
        // An id of zero or below is stored as empty text, which makeEditor() reads back as 0.
        r.value = m_modalId > 0 ? QString::number(m_modalId) : QString();
        r.modalValue = edModal->text();
    } else if (edMemo) {
        r.value = edMemo->toPlainText();
    } else if (edCombo) {
        // The id is looked up from the visible text, the reverse of how makeEditor() selects the
        // item by its name.
        r.value = StepComboId(m_meta, edCombo->currentText());
        r.modalValue = edCombo->currentText();
    } else {
        throw Error(QStringLiteral("Unknown editor (TfmStepCardParam.apply)."));
    }
    // The expression is stored from either page, so its text survives while a plain value is in
    // use. The reverse doesn't hold: on the expression page the value and its name are cleared,
    // and whatever the value editor contains is dropped.
    r.expression = edExpression->toPlainText();
    if (onExpressionPage()) {
        r.isExpression = 1;
        r.value.clear();
        r.modalValue.clear();
    } else {
        r.isExpression = 0;
    }
    m_row = r;
    if (Posted)
        Posted();
    // Cleared only after Posted returns. If Posted throws, m_row already has the new state, but
    // the dialog still counts as changed and another OK posts it again.
    m_changed = false;
}

// Only the single-line text editor and the memo accept a tag; for other types, script included,
// the call has no effect.
void TfmStepCardParam::insertTag(const QString& text)
{
    if (edText) {
        edText->insert(text); // replaces the selection, the caret after it
    } else if (edMemo && m_type == u"memo") {
        edMemo->insertPlainText(text);
    }
}

// Evaluates the text now in the editor, applied or not, and only shows the result; the row and
// m_changed stay untouched. An unset EvaluationRefused counts as permission.
void TfmStepCardParam::evaluateClick()
{
    if (EvaluationRefused && EvaluationRefused())
        throw Error(Translate(
            QStringLiteral("Вычисление выражений разрешено только при использовании собственного сервера Зорвикса.")));
    if (!m_client)
        return;
    const TJValue v = TSystemRequests(*m_client).evaluateExpression(edExpression->toPlainText(), kEvaluateTimeoutSec);
    ShowInfoFmt(QStringLiteral("Результат вычисления выражения: %."), {v.toString()});
}

void TfmStepCardParam::chooseClick()
{
    TFmInterface* fi = FindStepInterface(m_row.modalFI);
    // The chooser works on local copies, so cancelling leaves the id and the visible name as a
    // matching pair.
    int id = m_modalId;
    QString name = edModal->text();
    if (!StepChooser()(fi, this, windowTitle(), m_row.modalFilter, m_row.modalField, id, name))
        return;
    m_modalId = id;
    edModal->setText(name);
    // Needed here because edModal has no change signal connected; without it OK would ignore the
    // new choice.
    setChanged();
}

void TfmStepCardParam::openClick()
{
    TFmInterface* fi = FindStepInterface(m_row.modalFI);
    if (m_modalId != 0 && fi->Card)
        fi->Card->open({}, QString::number(m_modalId), true);
}

void TfmStepCardParam::selectListRow(int row)
{
    // std::clamp needs a lower bound that isn't above the upper one, and an empty list would give
    // 0 and -1. Otherwise, after the last of three rows is deleted, row 2 is clamped to 1, the new
    // last row.
    if (edList->count() == 0)
        return;
    edList->setCurrentRow(std::clamp(row, 0, edList->count() - 1));
}

void TfmStepCardParam::listAddClick()
{
    TFmInterface* fi = FindStepInterface(m_row.modalFI);
    int id = 0;
    QString name;
    if (!StepChooser()(fi, this, windowTitle(), m_row.modalFilter, m_row.modalField, id, name) || id == 0)
        return;
    // Ids in the list are unique and are compared as text. An id that is already there brings a
    // warning and changes nothing.
    if (m_ids.contains(QString::number(id))) {
        ShowWarning(QStringLiteral("Данный элемент уже присутсвует в списке."));
        return;
    }
    m_ids << QString::number(id);
    edList->addItem(name);
    edList->setCurrentRow(edList->count() - 1);
    setChanged();
}

void TfmStepCardParam::listDeleteClick()
{
    const int row = edList->currentRow();
    if (row < 0 || row >= edList->count())
        return;
    // takeItem hands the item over to the caller, so it must be deleted here. The id at the same
    // row goes with it, to keep m_ids in step with the list.
    delete edList->takeItem(row);
    m_ids.removeAt(row);
    selectListRow(row);
    setChanged();
}

void TfmStepCardParam::listDeleteAllClick()
{
    if (edList->count() == 0 || !AskYesNo(QStringLiteral("Удалить все элементы из списка?")))
        return;
    edList->clear();
    m_ids.clear();
    setChanged();
}

// Moves the current row by one place, with step -1 for up and 1 for down; at either end nothing
// happens. The ids are swapped while the item is taken out and reinserted, which gives the same
// order only for neighbours: A, B, C with row 0 moved down becomes B, A, C in both. A larger step
// would put names and ids out of order.
void TfmStepCardParam::listMoveClick(int step)
{
    const int row = edList->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= edList->count())
        return;
    QListWidgetItem* item = edList->takeItem(row);
    edList->insertItem(to, item);
    m_ids.swapItemsAt(row, to);
    edList->setCurrentRow(to);
    setChanged();
}

// Searches from the caret towards one end of the text without wrapping round. A hit becomes the
// selection, so the next call goes on from there. False means either that nothing was found, which
// is reported to the user, or that the editor isn't a script, which isn't.
bool TfmStepCardParam::findInScript(const QString& text, bool forward, bool matchCase, bool wholeWord)
{
    if (!edMemo || m_type != u"script")
        return false;
    QTextDocument::FindFlags flags;
    if (!forward)
        flags |= QTextDocument::FindBackward;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (edMemo->find(text, flags))
        return true;
    ShowInfo(QStringLiteral("Строка не найдена."));
    return false;
}

// Uses edMemo without a check, so it may be called only for a script; keyPressEvent() makes sure
// of that. Text selected in the script becomes the first search text.
void TfmStepCardParam::findDialog()
{
    QDialog box(this);
    box.setObjectName(QStringLiteral("fmFind"));
    box.setWindowTitle(QStringLiteral("Найти"));
    auto* layout = new QVBoxLayout(&box);
    auto* edit = new QLineEdit(&box);
    edit->setText(edMemo->textCursor().selectedText());
    layout->addWidget(edit);
    auto* matchCase = new QCheckBox(QStringLiteral("С учётом регистра"), &box);
    auto* whole = new QCheckBox(QStringLiteral("Слово целиком"), &box);
    auto* forward = new QRadioButton(QStringLiteral("Вперёд"), &box);
    auto* backward = new QRadioButton(QStringLiteral("Назад"), &box);
    forward->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{matchCase, whole, forward, backward})
        layout->addWidget(w);
    auto* next = new QPushButton(QStringLiteral("Найти далее"), &box);
    next->setDefault(true);
    layout->addWidget(next);
    // After a hit the box stays open, and each further click goes to the next match; a failed
    // search closes it. Capturing the locals by reference works because exec() doesn't return
    // while the box is open.
    connect(next, &QPushButton::clicked, &box, [&] {
        if (!findInScript(edit->text(), forward->isChecked(), matchCase->isChecked(), whole->isChecked()))
            box.reject();
    });
    TranslateComponent(&box);
    box.exec();
}

void TfmStepCardParam::keyPressEvent(QKeyEvent* event)
{
    // edMemo is tested before hasFocus() because it is null for most types. Other keys go on to
    // QDialog, which handles Enter and Esc.
    if (event->matches(QKeySequence::Find) && edMemo && m_type == u"script" && edMemo->hasFocus()) {
        findDialog();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmStepCardParam::reject()
{
    // Esc, "Отмена" and the window's close all come here.
    if (m_answered || !m_changed) {
        QDialog::reject();
        return;
    }
    const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
    // Cancel keeps the dialog open with the edits intact.
    if (answer == idCancel)
        return;
    if (answer == idYes) {
        // If saving fails, the dialog stays open and still changed, so the input isn't lost.
        if (!Guarded([this] { apply(); }))
            return;
        m_answered = true;
        // Yes ends like OK: whoever ran the dialog gets Accepted, not Rejected.
        accept();
        return;
    }
    // After No, m_changed is still true, so this flag is what stops the question from being asked
    // again if closing leads back here.
    m_answered = true;
    QDialog::reject();
}

} // namespace zx

/*
 * Edits the rules for notifying about machine states, sending reports and announcing audit files,
 * all held in the one XML document of setting 1004. The constructor builds six tabs; load()
 * spreads the document's groups over their controls, and save() collects them into a new document.
 * Delivery times are edited in TTimetableGrid, whose delegate passes what is typed to postTime(),
 * where it is checked, stored and sorted. A half-typed time must be settled before the dialog
 * closes or saves, so done() and save() both go through postTimetables(). Tag menus are shared
 * between editors, with m_tagTarget naming the one that receives the tag.
 */
#include "tasks/admin/fmNotificationSettings.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/Format.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "tasks/admin/SettingsCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

TSettingsStore* notificationStore()
{
    // Null when there is no manager; the dialog then opens at its default size on the first tab
    // and remembers nothing.
    return TfmManager::managers().empty() ? nullptr : &TfmManager::managers().front()->settings();
}

const QString kTabIndex = QStringLiteral("pageControl.TabIndex");
// The mask of a quiet interval: an unfilled position stays a blank.
const QString kIntervalMask = QStringLiteral("00:00-00:00");

// The editor of a timetable's time: "hh:mm" with blanks where nothing is
// typed; its post goes through the grid's rules.
class TTimeDelegate : public QStyledItemDelegate {
public:
    // The grid is also the delegate's parent and so destroys it, which keeps m_grid valid for the
    // delegate's whole life.
    explicit TTimeDelegate(TTimetableGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        // The mask admits digits alone and keeps the ":" in place, but lets positions stay blank
        // and allows an hour such as 99. The real check is made in postTime().
        e->setInputMask(QStringLiteral("00:00"));
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // displayText keeps the blanks of unfilled positions, whereas text() strips them. For "
        // 8:30" text() would give "8:30", which timeStored refuses as too short.
        const QString typed = static_cast<QLineEdit*>(editor)->displayText();
        if (!m_grid->postTime(index.row(), typed)) {
            // The row stays in edit: the editor opens again on what was typed.
            QPersistentModelIndex keep(index);
            // The function below runs later, so it captures the grid and not this delegate. With
            // the grid as the timer's context, the call is dropped if the grid is destroyed first.
            TTimetableGrid* grid = m_grid;
            // The view is still finishing the current edit at this point, so reopening has to wait
            // for the next turn of the event loop.
            QTimer::singleShot(0, grid, [grid, keep, typed] {
                // The row may have been removed while the call was waiting; the persistent index
                // is invalid then.
                if (!keep.isValid())
                    return;
                grid->setCurrentIndex(keep);
                grid->edit(keep);
                // The newly opened editor was filled from the model, which still holds the former
                // value; the refused text is put back so the user can correct it.
                if (auto* e = qobject_cast<QLineEdit*>(grid->indexWidget(keep)))
                    e->setText(typed);
            });
        }
    }

private:
    TTimetableGrid* m_grid;
};

QCheckBox* check(QWidget* owner, const char* caption, const char* name)
{
    auto* box = new QCheckBox(Translate(QString::fromUtf8(caption)), owner);
    box->setObjectName(QLatin1String(name));
    return box;
}

QComboBox* pick(QWidget* owner, const char* name, const QStringList& offered)
{
    auto* c = new QComboBox(owner);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->addItems(offered);
    // Adding items to an empty combo box selects the first one. Clearing the index and the text
    // keeps an offered value from looking like a stored one.
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    return c;
}

QGroupBox* group(QWidget* owner, const char* caption)
{
    return new QGroupBox(Translate(QString::fromUtf8(caption)), owner);
}

// The whole number an editor holds; the conversion error stops the save.
QString wholeText(const QComboBox* c)
{
    // The text is converted and written out again, so what reaches the document is a plain number
    // without the blanks around it.
    return QString::number(StrToInt(c->currentText().trimmed()));
}

} // namespace

// ---- TTimetableGrid ----------------------------------------------------------------

TTimetableGrid::TTimetableGrid(QWidget* parent) : QTableWidget(0, 1, parent)
{
    setHorizontalHeaderLabels({Translate(QStringLiteral("Время"))});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // All edits in the cells go through this delegate and so through postTime(); with the default
    // one, unchecked text could enter the table.
    setItemDelegate(new TTimeDelegate(this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Room for about five rows, using the same row height as the line above.
    setMinimumHeight(5 * (fontMetrics().height() + 6));
    // A single click just selects a row; a double click, the edit key or simply typing opens the
    // editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
}

void TTimetableGrid::setTimes(const QStringList& times)
{
    // The old rows go first, and with them any appended row still waiting for its time; its
    // remembered number would otherwise point at one of the new rows.
    setRowCount(0);
    m_inserting = -1;
    for (const QString& t : times) {
        const int r = rowCount();
        insertRow(r);
        // Stored times are taken as they come, without the check that typed ones pass in
        // postTime().
        setItem(r, 0, new QTableWidgetItem(t));
    }
    sortTimes();
    if (rowCount())
        setCurrentCell(0, 0);
}

QStringList TTimetableGrid::times() const
{
    QStringList out;
    for (int r = 0; r < rowCount(); ++r) {
        // An appended row has no time until it is posted, so it is left out of the result.
        if (r == m_inserting)
            continue;
        if (const QTableWidgetItem* i = item(r, 0); i && !i->text().isEmpty())
            out << i->text();
    }
    // Comparing as text gives the order of the day because both parts have two digits: "08:30"
    // comes before "10:00", while an unpadded "8:30" would come after it.
    std::sort(out.begin(), out.end());
    return out;
}

// Sorts by rewriting the cell texts; the rows and their items stay where they are. A caller that
// wants to follow a particular time must look for it again afterwards, as postTime() does.
void TTimetableGrid::sortTimes()
{
    const QStringList sorted = [this] {
        QStringList all;
        for (int r = 0; r < rowCount(); ++r)
            all << (item(r, 0) ? item(r, 0)->text() : QString());
        std::sort(all.begin(), all.end());
        return all;
    }();
    for (int r = 0; r < rowCount(); ++r) {
        // A row may have no item yet; it counts as an empty text and gets an item before the text
        // is written.
        if (!item(r, 0))
            setItem(r, 0, new QTableWidgetItem);
        item(r, 0)->setText(sorted[r]);
    }
}

void TTimetableGrid::appendRow()
{
    // One unposted row at a time: m_inserting can remember a single row number, so a second call
    // changes nothing until the first row is posted or removed.
    if (m_inserting >= 0)
        return;
    const int r = rowCount();
    insertRow(r);
    setItem(r, 0, new QTableWidgetItem);
    // Set before the editor opens, because postTime() compares the posted row with it to learn
    // that the new row has received its time.
    m_inserting = r;
    setFocus();
    setCurrentCell(r, 0);
    edit(model()->index(r, 0));
}

void TTimetableGrid::deleteRow()
{
    // With an appended row pending, that row is the one to go, whichever row is current. OnChange
    // is not raised because times() did not list it.
    if (m_inserting >= 0) {
        const int r = m_inserting;
        m_inserting = -1;
        // The editor is closed without committing, so a half-typed time is dropped and doesn't
        // raise a warning for a row that is about to disappear.
        if (QWidget* e = indexWidget(model()->index(r, 0)))
            closeEditor(e, QAbstractItemDelegate::RevertModelCache);
        removeRow(r);
        return;
    }
    const int r = currentRow();
    // No current row, as in an empty grid: nothing to delete, and no change is reported.
    if (r < 0 || r >= rowCount())
        return;
    if (QWidget* e = indexWidget(model()->index(r, 0)))
        closeEditor(e, QAbstractItemDelegate::RevertModelCache);
    removeRow(r);
    if (OnChange)
        OnChange();
}

// The one way a typed time enters the table, called by the delegate and by postPending(). A false
// result leaves the table as it was, and the caller must keep the editor or reopen it. On success
// the time is stored with its blanks turned to zeros, the rows are sorted and OnChange is raised.
bool TTimetableGrid::postTime(int row, const QString& typed)
{
    bool ok = false;
    const QString t = TSettingsCodec::timeStored(typed, &ok);
    if (!ok) {
        ShowWarning(QStringLiteral("Неверное время."));
        return false;
    }
    if (row < 0 || row >= rowCount())
        return false;
    if (!item(row, 0))
        setItem(row, 0, new QTableWidgetItem);
    item(row, 0)->setText(t);
    // The row has its time now, so times() includes it and appendRow() may add another.
    if (row == m_inserting)
        m_inserting = -1;
    sortTimes();
    // Sorting may have moved the time: "10:00" typed in the third row under "08:00" and "12:00"
    // ends up in the second. The selection follows it, to the first match if the time occurs
    // twice.
    for (int r = 0; r < rowCount(); ++r)
        if (item(r, 0)->text() == t) {
            setCurrentCell(r, 0);
            break;
        }
    // Raised after the sort, so a listener that reads times() sees the finished table. It is
    // raised even when the same time was typed again.
    if (OnChange)
        OnChange();
    return true;
}

// Settles whatever is still being edited and returns true when nothing is left open. False means
// that the typed time was refused; the warning has been shown and the editor is still there.
bool TTimetableGrid::postPending()
{
    const QModelIndex index = currentIndex();
    // For a cell in edit indexWidget returns the open editor; with no edit in progress the cast
    // below gives null.
    QWidget* editor = index.isValid() ? indexWidget(index) : nullptr;
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        // An appended row nobody typed into is no time: it goes.
        if (m_inserting >= 0) {
            const int r = m_inserting;
            m_inserting = -1;
            removeRow(r);
        }
        return true;
    }
    const QString typed = line->displayText();
    // An empty mask displays as "  :  ", which trims to ":". Just an appended row is dropped for
    // that; in an existing row the blanks go on to postTime() and become "00:00".
    const bool untouched = typed.trimmed() == QLatin1String(":") && index.row() == m_inserting;
    if (untouched) {
        const int r = m_inserting;
        m_inserting = -1;
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        removeRow(r);
        return true;
    }
    if (!postTime(index.row(), typed))
        return false;
    // The value is already in the table; NoHint closes the editor without opening another cell or
    // touching the model.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// ---- TfmNotificationSettings -------------------------------------------------------

QString TfmNotificationSettings::defaultAuditMessage()
{
    // Each "%" is replaced in turn, so the untranslated result is "#AUDIT_TYPE# №#AUDIT_NO# от
    // #AUDIT_TM# - #MODEL# #SERIAL_NUMBER#". The tags are passed as arguments and so stay out of
    // the translated phrase.
    return QStringLiteral("#AUDIT_TYPE# ")
           + TranslateFmt(QStringLiteral("№% от %"), {QStringLiteral("#AUDIT_NO#"), QStringLiteral("#AUDIT_TM#")})
           + QStringLiteral(" - #MODEL# #SERIAL_NUMBER#");
}

QStringList TfmNotificationSettings::menuTags(TTagMenu menu)
{
    QStringList own;
    switch (menu) {
    case TTagMenu::Notification:
        own = {QStringLiteral("#EVENT_TYPE#"), QStringLiteral("#VM_STATE#"), QStringLiteral("#EVENT_TIME#"),
               QStringLiteral("#EVENT_DATE_TIME#")};
        break;
    case TTagMenu::Report:
        own = {QStringLiteral("#VM_STATE#"), QStringLiteral("#VM_STATE_TIME#"),
               QStringLiteral("#VM_STATE_DATE_TIME#")};
        break;
    case TTagMenu::Audit:
        own = {QStringLiteral("#AUDIT_TYPE#"), QStringLiteral("#FILE_NO#"), QStringLiteral("#AUDIT_TM#")};
        break;
    }
    // The tags special to the menu come first, then those common to all three. The empty string
    // between them is no tag: tagMenu() turns it into a separator.
    return own + QStringList{QString(), QStringLiteral("#SUBDIVISION#"), QStringLiteral("#POINT#"),
                             QStringLiteral("#MODEL#"), QStringLiteral("#SERIAL_NUMBER#"),
                             QStringLiteral("#LOCATION#")};
}

QMenu* TfmNotificationSettings::tagMenu(TTagMenu kind)
{
    // Has to cover the tags listed in menuTags(); one without an entry here would get a menu item
    // with an empty caption.
    static const std::pair<const char*, const char*> captions[] = {
        {"#EVENT_TYPE#", "Тип события"},
        {"#VM_STATE#", "Состояние ТА"},
        {"#EVENT_TIME#", "Время события"},
        {"#EVENT_DATE_TIME#", "Дата и время события"},
        {"#VM_STATE_TIME#", "Состояние ТА, время"},
        {"#VM_STATE_DATE_TIME#", "Состояние ТА, дата и время"},
        {"#AUDIT_TYPE#", "Тип аудита"},
        {"#FILE_NO#", "Номер файла аудита"},
        {"#AUDIT_TM#", "Время аудита"},
        {"#SUBDIVISION#", "Подразделение"},
        {"#POINT#", "Торговая точка"},
        {"#MODEL#", "Модель"},
        {"#SERIAL_NUMBER#", "Серийный номер"},
        {"#LOCATION#", "Местоположение"},
    };
    auto* menu = new QMenu(this);
    for (const QString& tag : menuTags(kind)) {
        if (tag.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QString caption;
        for (const auto& [t, c] : captions)
            if (tag == QLatin1String(t))
                caption = Translate(QString::fromUtf8(c));
        QAction* a = menu->addAction(caption);
        a->setData(tag);
        // The action knows its tag but not its editor. One menu may serve several editors, as the
        // notification menu does for the e-mail subject, the e-mail text and the SMS text, so
        // insertTag() asks m_tagTarget.
        connect(a, &QAction::triggered, this, [this, tag] { insertTag(tag); });
    }
    return menu;
}

QLineEdit* TfmNotificationSettings::intervalEdit(const char* name)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    // The mask fixes the shape but not the range of the times, and no further check is made here
    // or in save().
    e->setInputMask(kIntervalMask);
    e->setMaximumWidth(110);
    connect(e, &QLineEdit::textChanged, this, [this] { setModified(); });
    return e;
}

QToolButton* TfmNotificationSettings::tagButton(const char* name, QWidget* editor, QMenu* menu)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(Translate(QStringLiteral("Вставить")));
    // The editor and the menu travel with the button as properties, so a single click handler
    // serves all tag buttons. They are stored as QObject pointers and cast back in openTagMenu().
    b->setProperty("tagEditor", QVariant::fromValue(static_cast<QObject*>(editor)));
    b->setProperty("tagMenu", QVariant::fromValue(static_cast<QObject*>(menu)));
    connect(b, &QToolButton::clicked, this, [this, b] { openTagMenu(b); });
    return b;
}

void TfmNotificationSettings::openTagMenu(QToolButton* button, bool show)
{
    // Must precede the popup: popup() returns at once, and the chosen action later reads this
    // target. With show false the target is set and no menu appears.
    m_tagTarget = qobject_cast<QWidget*>(button->property("tagEditor").value<QObject*>());
    auto* menu = qobject_cast<QMenu*>(button->property("tagMenu").value<QObject*>());
    if (show && menu)
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfmNotificationSettings::insertTag(const QString& tag)
{
    // Line edits and memos need separate branches because their selection and caret are read
    // differently. With no target both casts give null and nothing is inserted.
    if (auto* line = qobject_cast<QLineEdit*>(m_tagTarget)) {
        int start = line->cursorPosition();
        // Without a selection both ends are the caret, so the tag is inserted and replaces
        // nothing.
        int end = start;
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = line->selectionEnd();
        }
        int caret = 0;
        line->setText(TSettingsCodec::insertTag(line->text(), start, end, tag, &caret));
        // setText has moved the cursor to the end; it is put back right after the tag, so typing
        // continues there.
        line->setCursorPosition(caret);
        line->setFocus();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(m_tagTarget)) {
        QTextCursor c = memo->textCursor();
        int caret = 0;
        // Cursor positions can index toPlainText directly, since a line break counts as one
        // character in both. Without a selection the start and the end are both the caret.
        memo->setPlainText(
            TSettingsCodec::insertTag(memo->toPlainText(), c.selectionStart(), c.selectionEnd(), tag, &caret));
        // The whole text was replaced, so the cursor is fetched again before it is moved behind
        // the tag.
        c = memo->textCursor();
        c.setPosition(caret);
        memo->setTextCursor(c);
        memo->setFocus();
    }
}

// Builds a caption, a grid and its two buttons. The new grid is handed back through the reference,
// which the constructor binds to one of the four grid members.
QWidget* TfmNotificationSettings::timetableBox(QWidget* page, const QString& caption, const char* name,
                                               TTimetableGrid*& grid)
{
    auto* box = new QWidget(page);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(Translate(caption), box));
    grid = new TTimetableGrid(box);
    grid->setObjectName(QLatin1String(name));
    l->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(Translate(QStringLiteral("Добавить")), box);
    add->setObjectName(QLatin1String(name) + QStringLiteral("Add"));
    auto* del = new QPushButton(Translate(QStringLiteral("Удалить")), box);
    del->setObjectName(QLatin1String(name) + QStringLiteral("Delete"));
    for (QPushButton* b : {add, del})
        b->setAutoDefault(false);
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch(1);
    l->addLayout(buttons);
    TTimetableGrid* g = grid;
    // appendRow() does not raise OnChange, so the change is marked here. Deleting needs no such
    // call, since deleteRow() raises OnChange when it removes a posted time.
    connect(add, &QPushButton::clicked, this, [this, g] {
        g->appendRow();
        setModified();
    });
    connect(del, &QPushButton::clicked, this, [g] { g->deleteRow(); });
    g->OnChange = [this] { setModified(); };
    return box;
}

TfmNotificationSettings::TfmNotificationSettings(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmNotificationSettings"),
                    QStringLiteral("Уведомления и отчёты о состоянии ТА"), parent)
{
    // The menus come before the pages because tagButton() stores the menu pointer it is given.
    mnNotification = tagMenu(TTagMenu::Notification);
    mnReport = tagMenu(TTagMenu::Report);
    mnAudit = tagMenu(TTagMenu::Audit);
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    content()->addWidget(pageControl, 1);

    const auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        // Tab leads on to the next control, so a tab character can't be typed into a message.
        m->setTabChangesFocus(true);
        connect(m, &QPlainTextEdit::textChanged, this, [this] { setModified(); });
        return m;
    };
    const auto line = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::textChanged, this, [this] { setModified(); });
        return e;
    };
    // The check boxes are returned through references to the dialog's members. Their toggled
    // signals are not connected here; one loop at the end of the constructor does that for all
    // pages.
    const auto recipients = [](QWidget* page, QCheckBox*& op, QCheckBox*& co, const char* opName,
                                   const char* coName) {
        auto* g = group(page, "Получатели");
        auto* l = new QVBoxLayout(g);
        op = check(g, "Оператор торговой точки", opName);
        co = check(g, "Координатор подразделения", coName);
        l->addWidget(op);
        l->addWidget(co);
        return g;
    };
    const auto events = [](QWidget* page, QCheckBox*& dis, QCheckBox*& norm, const char* disName,
                               const char* normName) {
        auto* g = group(page, "События");
        auto* l = new QVBoxLayout(g);
        dis = check(g, "Отсоединение терминала", disName);
        norm = check(g, "Устранение ошибки ТА", normName);
        l->addWidget(dis);
        l->addWidget(norm);
        return g;
    };
    // The interval editors are created as children of the dialog; adding them to this layout moves
    // them into the group box.
    const auto quiet = [](QWidget* page, QLineEdit* w1, QLineEdit* w2, QLineEdit* h1, QLineEdit* h2) {
        auto* g = group(page, "Не отправлять уведомления");
        auto* l = new QGridLayout(g);
        l->addWidget(new QLabel(Translate(QStringLiteral("В рабочие дни:")), g), 0, 0);
        l->addWidget(w1, 0, 1);
        l->addWidget(w2, 0, 2);
        l->addWidget(new QLabel(Translate(QStringLiteral("В выходные:")), g), 1, 0);
        l->addWidget(h1, 1, 1);
        l->addWidget(h2, 1, 2);
        l->setColumnStretch(3, 1);
        return g;
    };
    const auto textRow = [this](QGridLayout* l, int row, const char* caption, QWidget* editor, QToolButton* b) {
        l->addWidget(new QLabel(Translate(QString::fromUtf8(caption)), this), row, 0, Qt::AlignTop);
        l->addWidget(editor, row, 1);
        // The subject of the e-mail report passes no button and so offers no tags.
        if (b)
            l->addWidget(b, row, 2, Qt::AlignTop | Qt::AlignRight);
    };

    // E-mail notifications.
    {
        // Each page is built in its own block, so short names such as page, top or texts can be
        // used again. The order of the blocks is the order of the tabs.
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        auto* top = new QHBoxLayout;
        top->addWidget(recipients(page, edNMOperator, edNMCoordinator, "edNMOperator", "edNMCoordinator"));
        top->addWidget(events(page, edNMDisconnection, edNMNormalState, "edNMDisconnection", "edNMNormalState"));
        l->addLayout(top);
        edNMSubject = line("edNMSubject");
        edNMText = memo("edNMText");
        btNMSubject = tagButton("btNMSubject", edNMSubject, mnNotification);
        btNMText = tagButton("btNMText", edNMText, mnNotification);
        auto* texts = new QGridLayout;
        textRow(texts, 0, "Тема сообщения", edNMSubject, btNMSubject);
        textRow(texts, 1, "Текст сообщения", edNMText, btNMText);
        l->addLayout(texts, 1);
        edNMWork1 = intervalEdit("edNMWork1");
        edNMWork2 = intervalEdit("edNMWork2");
        edNMHoliday1 = intervalEdit("edNMHoliday1");
        edNMHoliday2 = intervalEdit("edNMHoliday2");
        l->addWidget(quiet(page, edNMWork1, edNMWork2, edNMHoliday1, edNMHoliday2));
        pageControl->addTab(page, Translate(QStringLiteral("E-mail-уведомления")));
    }
    // SMS notifications.
    {
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        auto* top = new QHBoxLayout;
        top->addWidget(recipients(page, edNSOperator, edNSCoordinator, "edNSOperator", "edNSCoordinator"));
        top->addWidget(events(page, edNSDisconnection, edNSNormalState, "edNSDisconnection", "edNSNormalState"));
        l->addLayout(top);
        auto* limit = group(page, "Ограничение");
        auto* ll = new QHBoxLayout(limit);
        // The numbers are suggestions: the box is editable, and save() accepts any whole number
        // typed into it.
        edNSLimit = pick(limit, "edNSLimit", {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")});
        ll->addWidget(
            new QLabel(Translate(QStringLiteral("Максимальное количество сообщений на один ТА в сутки:")), limit));
        ll->addWidget(edNSLimit);
        ll->addStretch(1);
        l->addWidget(limit);
        edNSText = memo("edNSText");
        btNSText = tagButton("btNSText", edNSText, mnNotification);
        auto* texts = new QGridLayout;
        textRow(texts, 0, "Текст сообщения", edNSText, btNSText);
        l->addLayout(texts, 1);
        edNSWork1 = intervalEdit("edNSWork1");
        edNSWork2 = intervalEdit("edNSWork2");
        edNSHoliday1 = intervalEdit("edNSHoliday1");
        edNSHoliday2 = intervalEdit("edNSHoliday2");
        l->addWidget(quiet(page, edNSWork1, edNSWork2, edNSHoliday1, edNSHoliday2));
        pageControl->addTab(page, Translate(QStringLiteral("SMS-уведомления")));
    }
    // E-mail reports.
    {
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        l->addWidget(recipients(page, edRMOperator, edRMCoordinator, "edRMOperator", "edRMCoordinator"));
        edRMSubject = line("edRMSubject");
        edRMText = memo("edRMText");
        // Keeps the description low, so the height gained by enlarging the window goes to the
        // timetables below.
        edRMText->setMaximumHeight(90);
        btRMText = tagButton("btRMText", edRMText, mnReport);
        auto* texts = new QGridLayout;
        textRow(texts, 0, "Тема сообщения", edRMSubject, nullptr);
        textRow(texts, 1, "Описание ТА", edRMText, btRMText);
        l->addLayout(texts);
        auto* times = group(page, "Расписание доставки");
        auto* tl = new QHBoxLayout(times);
        tl->addWidget(timetableBox(times, QStringLiteral("В рабочие дни:"), "grMWork", grMWork));
        tl->addWidget(timetableBox(times, QStringLiteral("В выходные:"), "grMHoliday", grMHoliday));
        l->addWidget(times, 1);
        // This tab has index 2 and the SMS reports after it index 3; postTimetables() relies on
        // both numbers.
        pageControl->addTab(page, Translate(QStringLiteral("E-mail-отчёты")));
    }
    // SMS reports.
    {
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        l->addWidget(recipients(page, edRSOperator, edRSCoordinator, "edRSOperator", "edRSCoordinator"));
        auto* limit = new QHBoxLayout;
        edRSCountLimit = pick(page, "edRSCountLimit",
                              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                               QStringLiteral("5")});
        limit->addWidget(new QLabel(Translate(QStringLiteral("Максимальное количество сообщений в отчёте:")), page));
        limit->addWidget(edRSCountLimit);
        limit->addStretch(1);
        l->addLayout(limit);
        edRSText = memo("edRSText");
        edRSText->setMaximumHeight(90);
        btRSText = tagButton("btRSText", edRSText, mnReport);
        auto* texts = new QGridLayout;
        textRow(texts, 0, "Описание ТА", edRSText, btRSText);
        l->addLayout(texts);
        auto* times = group(page, "Расписание доставки");
        auto* tl = new QHBoxLayout(times);
        tl->addWidget(timetableBox(times, QStringLiteral("В рабочие дни:"), "grSWork", grSWork));
        tl->addWidget(timetableBox(times, QStringLiteral("В выходные:"), "grSHoliday", grSHoliday));
        l->addWidget(times, 1);
        pageControl->addTab(page, Translate(QStringLiteral("SMS-отчёты")));
    }
    // Criteria.
    {
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        auto* dis = group(page, "Отсоединение терминала");
        auto* dl = new QHBoxLayout(dis);
        edDisconnectionDelay = pick(dis, "edDisconnectionDelay",
                                    {QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120")});
        dl->addWidget(new QLabel(Translate(QStringLiteral("Уведомлять, если терминал отключен в течение")), dis));
        dl->addWidget(edDisconnectionDelay);
        dl->addWidget(new QLabel(Translate(QStringLiteral("мин.")), dis));
        dl->addStretch(1);
        l->addWidget(dis);
        auto* change = group(page, "Отсутствие сдачи");
        auto* cl = new QVBoxLayout(change);
        edNoChangeIsError = check(change, "Уведомлять, если в ТА нет сдачи", "edNoChangeIsError");
        cl->addWidget(edNoChangeIsError);
        l->addWidget(change);
        l->addStretch(1);
        pageControl->addTab(page, Translate(QStringLiteral("Критерии")));
    }
    // Audit delivery.
    {
        auto* page = new QWidget(pageControl);
        auto* l = new QVBoxLayout(page);
        edAuditSendSms = check(page, "Уведомлять через SMS оператора торговой точки о доставке файлов аудита",
                               "edAuditSendSms");
        l->addWidget(edAuditSendSms);
        auto* lim = group(page, "Ограничения");
        auto* ll = new QHBoxLayout(lim);
        edAuditMaxDelay =
            pick(lim, "edAuditMaxDelay", {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")});
        ll->addWidget(new QLabel(Translate(QStringLiteral("Уведомлять, если файл доставлен в течение")), lim));
        ll->addWidget(edAuditMaxDelay);
        ll->addWidget(new QLabel(Translate(QStringLiteral("мин.")), lim));
        ll->addStretch(1);
        l->addWidget(lim);
        edAuditText = memo("edAuditText");
        btAuditText = tagButton("btAuditText", edAuditText, mnAudit);
        auto* texts = new QGridLayout;
        textRow(texts, 0, "Текст сообщения", edAuditText, btAuditText);
        l->addLayout(texts, 1);
        pageControl->addTab(page, Translate(QStringLiteral("Доставка файлов аудита")));
    }

    // Works by searching the dialog's children, so it must stay after the last page; a box created
    // later would not mark the dialog as modified.
    for (QCheckBox* b : findChildren<QCheckBox*>())
        connect(b, &QCheckBox::toggled, this, [this] { setModified(); });
    // For an editable box this signal covers both a value picked from the list and one typed in.
    for (QComboBox* c : {edNSLimit, edRSCountLimit, edDisconnectionDelay, edAuditMaxDelay})
        connect(c, &QComboBox::currentTextChanged, this, [this] { setModified(); });

    finishLayout();
    setSizeGripEnabled(true);
    setMinimumSize(300, 300);
    resize(780, 580);
    if (TSettingsStore* s = notificationStore()) {
        // Comes after resize(), so a remembered size and position replace the default ones.
        s->loadPosition(QString(), this, true);
        // A remembered index is fitted to the tabs that exist: with six of them a stored 9 selects
        // the last, index 5.
        pageControl->setCurrentIndex(
            qBound(0, s->getValue(QString(), objectName(), kTabIndex, 0).toInt(), pageControl->count() - 1));
    }
}

TfmNotificationSettings::~TfmNotificationSettings() = default;

void TfmNotificationSettings::done(int result)
{
    // A time typed into any timetable is posted before the question, so
    // that it is neither lost nor left out of the save.
    if (loaded() && !postTimetables())
        return;
    // The base class may leave the dialog open, so visibility is compared before and after. The
    // tab and position are stored just when this call has really hidden the window.
    const bool wasVisible = isVisible();
    TParamsDialog::done(result);
    if (wasVisible && !isVisible()) {
        if (TSettingsStore* s = notificationStore()) {
            s->putValue(QString(), objectName(), kTabIndex, pageControl->currentIndex());
            s->saveStoredPosition(this);
        }
    }
}

// Runs through the four grids and stops at the first one whose typed time is refused. Grids
// settled before it keep their posted times.
bool TfmNotificationSettings::postTimetables()
{
    for (TTimetableGrid* g : {grMWork, grMHoliday, grSWork, grSHoliday}) {
        if (!g->postPending()) {
            // The refused time may be on a tab that isn't showing, so that tab is brought forward.
            // The literals are the indexes of the e-mail and SMS report tabs and must follow any
            // change in the tab order.
            pageControl->setCurrentWidget(pageControl->widget(g == grMWork || g == grMHoliday ? 2 : 3));
            return false;
        }
    }
    return true;
}

// Fills the controls group by group. The look-ups add missing groups and elements as empty ones,
// so an empty setting loads without errors: boxes clear, texts and timetables empty, with defaults
// for the audit delay and message.
void TfmNotificationSettings::load()
{
    using C = TSettingsCodec;
    TXmlElement doc = C::document(TSystemRequests(connection()).getConst(1004, kTimeoutSec));
    const auto groupOf = [&](const char* name) -> TXmlElement& { return C::element(doc, QLatin1String(name)); };
    const auto text = [](TXmlElement& g, const char* name) { return C::element(g, QLatin1String(name)).text; };
    const auto flag = [&](TXmlElement& g, const char* name, QCheckBox* b) { b->setChecked(C::boolean(text(g, name))); };
    const auto interval = [&](TXmlElement& g, const char* name, QLineEdit* e) { e->setText(text(g, name)); };

    // The result refers to an element inside doc. Each group is read to its end before the next
    // look-up, which may itself add a child to the document; keep that order when adding fields.
    TXmlElement& nm = groupOf("mail_notification");
    flag(nm, "send_to_operator", edNMOperator);
    flag(nm, "send_to_coordinator", edNMCoordinator);
    flag(nm, "send_on_disconnection", edNMDisconnection);
    flag(nm, "send_on_normal_state", edNMNormalState);
    edNMSubject->setText(text(nm, "subject"));
    edNMText->setPlainText(text(nm, "message"));
    // The text passes through the editor's mask, so an empty element leaves the interval with all
    // its positions blank.
    interval(nm, "forbidden_interval_workday_1", edNMWork1);
    interval(nm, "forbidden_interval_workday_2", edNMWork2);
    interval(nm, "forbidden_interval_holiday_1", edNMHoliday1);
    interval(nm, "forbidden_interval_holiday_2", edNMHoliday2);

    TXmlElement& ns = groupOf("sms_notification");
    flag(ns, "send_to_operator", edNSOperator);
    flag(ns, "send_to_coordinator", edNSCoordinator);
    flag(ns, "send_on_disconnection", edNSDisconnection);
    flag(ns, "send_on_normal_state", edNSNormalState);
    // Shown as stored, without conversion. A text that is no whole number therefore appears
    // unchanged here and is stopped by wholeText() on the next save.
    edNSLimit->setEditText(text(ns, "limit"));
    edNSText->setPlainText(text(ns, "message"));
    interval(ns, "forbidden_interval_workday_1", edNSWork1);
    interval(ns, "forbidden_interval_workday_2", edNSWork2);
    interval(ns, "forbidden_interval_holiday_1", edNSHoliday1);
    interval(ns, "forbidden_interval_holiday_2", edNSHoliday2);

    TXmlElement& rm = groupOf("mail_report");
    flag(rm, "send_to_operator", edRMOperator);
    flag(rm, "send_to_coordinator", edRMCoordinator);
    edRMSubject->setText(text(rm, "subject"));
    edRMText->setPlainText(text(rm, "vm_descr"));
    // One stored line becomes one row; setTimes() sorts them, so the stored order doesn't matter.
    grMWork->setTimes(C::timetableTimes(text(rm, "workday_timetable")));
    grMHoliday->setTimes(C::timetableTimes(text(rm, "holiday_timetable")));

    TXmlElement& rs = groupOf("sms_report");
    flag(rs, "send_to_operator", edRSOperator);
    flag(rs, "send_to_coordinator", edRSCoordinator);
    edRSCountLimit->setEditText(text(rs, "sms_count_limit"));
    edRSText->setPlainText(text(rs, "vm_descr"));
    grSWork->setTimes(C::timetableTimes(text(rs, "workday_timetable")));
    grSHoliday->setTimes(C::timetableTimes(text(rs, "holiday_timetable")));

    TXmlElement& cr = groupOf("criteria");
    edDisconnectionDelay->setEditText(text(cr, "disconnection_delay"));
    flag(cr, "no_change_is_error", edNoChangeIsError);

    TXmlElement& ad = groupOf("audit_delivery");
    flag(ad, "send_sms", edAuditSendSms);
    const int delay = C::integer(ad, QStringLiteral("max_delay"));
    // A missing, unreadable, zero or negative delay shows as 10, and that 10 is written if the
    // user then saves.
    edAuditMaxDelay->setEditText(delay > 0 ? QString::number(delay) : QStringLiteral("10"));
    const QString message = text(ad, "message");
    // An empty stored message shows the default text, which a save then stores like any typed one.
    // Clearing the field and saving therefore brings the default back on the next load.
    edAuditText->setPlainText(message.isEmpty() ? defaultAuditMessage() : message);
}

// Checks everything that can fail before the document is built, and sends it in the last step, so
// an error on the way leaves the stored setting untouched.
void TfmNotificationSettings::save()
{
    using C = TSettingsCodec;
    // The integers first: one that does not convert stops the save before
    // anything else is touched.
    const QString limit = wholeText(edNSLimit);
    const QString countLimit = wholeText(edRSCountLimit);
    const QString disconnectionDelay = wholeText(edDisconnectionDelay);
    const QString maxDelay = wholeText(edAuditMaxDelay);
    // The user has already seen the warning and the tab concerned. Throwing ends the save, since a
    // plain return would look like success to the caller.
    if (!postTimetables())
        throw Abort();

    // Built from an empty root and not from the loaded document, so elements that aren't written
    // below don't survive a save.
    TXmlElement doc(QStringLiteral("root"));
    // Flags are stored as "True" or "False", the form that boolean() reads back in load().
    const auto flag = [](TXmlElement& g, const char* name, const QCheckBox* b) {
        g.addChild(QLatin1String(name), C::booleanStored(b->isChecked()));
    };
    const auto put = [](TXmlElement& g, const char* name, const QString& v) { g.addChild(QLatin1String(name), v); };

    // As in load(), each group is completed before the next one is added to the document. The
    // element names must match those that load() looks up.
    TXmlElement& nm = doc.addChild(QStringLiteral("mail_notification"));
    flag(nm, "send_to_operator", edNMOperator);
    flag(nm, "send_to_coordinator", edNMCoordinator);
    flag(nm, "send_on_disconnection", edNMDisconnection);
    flag(nm, "send_on_normal_state", edNMNormalState);
    put(nm, "subject", edNMSubject->text());
    put(nm, "message", edNMText->toPlainText());
    // displayText keeps unfilled positions as blanks, so a stored interval has all 11 characters
    // of the mask, as in "22:00-  :  ". text() would strip the blanks and lose track of which
    // digits were missing.
    put(nm, "forbidden_interval_workday_1", edNMWork1->displayText());
    put(nm, "forbidden_interval_workday_2", edNMWork2->displayText());
    put(nm, "forbidden_interval_holiday_1", edNMHoliday1->displayText());
    put(nm, "forbidden_interval_holiday_2", edNMHoliday2->displayText());

    TXmlElement& ns = doc.addChild(QStringLiteral("sms_notification"));
    flag(ns, "send_to_operator", edNSOperator);
    flag(ns, "send_to_coordinator", edNSCoordinator);
    flag(ns, "send_on_disconnection", edNSDisconnection);
    flag(ns, "send_on_normal_state", edNSNormalState);
    // The value converted at the start, not the raw text of the box.
    put(ns, "limit", limit);
    put(ns, "message", edNSText->toPlainText());
    put(ns, "forbidden_interval_workday_1", edNSWork1->displayText());
    put(ns, "forbidden_interval_workday_2", edNSWork2->displayText());
    put(ns, "forbidden_interval_holiday_1", edNSHoliday1->displayText());
    put(ns, "forbidden_interval_holiday_2", edNSHoliday2->displayText());

    TXmlElement& rm = doc.addChild(QStringLiteral("mail_report"));
    flag(rm, "send_to_operator", edRMOperator);
    flag(rm, "send_to_coordinator", edRMCoordinator);
    put(rm, "subject", edRMSubject->text());
    put(rm, "vm_descr", edRMText->toPlainText());
    // times() skips an unposted row, but postTimetables() has already settled those. Two times are
    // stored as "08:00", CR LF, "12:30", CR LF, with the line end after the last one too.
    put(rm, "workday_timetable", C::timetableStored(grMWork->times()));
    put(rm, "holiday_timetable", C::timetableStored(grMHoliday->times()));

    TXmlElement& rs = doc.addChild(QStringLiteral("sms_report"));
    flag(rs, "send_to_operator", edRSOperator);
    flag(rs, "send_to_coordinator", edRSCoordinator);
    put(rs, "sms_count_limit", countLimit);
    put(rs, "vm_descr", edRSText->toPlainText());
    put(rs, "workday_timetable", C::timetableStored(grSWork->times()));
    put(rs, "holiday_timetable", C::timetableStored(grSHoliday->times()));

    TXmlElement& cr = doc.addChild(QStringLiteral("criteria"));
    // The delay was converted above, so unlike load(), which shows whatever text is stored, this
    // writes a whole number.
    put(cr, "disconnection_delay", disconnectionDelay);
    flag(cr, "no_change_is_error", edNoChangeIsError);

    TXmlElement& ad = doc.addChild(QStringLiteral("audit_delivery"));
    flag(ad, "send_sms", edAuditSendSms);
    put(ad, "max_delay", maxDelay);
    put(ad, "message", edAuditText->toPlainText());

    // The whole document goes out as one setting in one request, so the six groups are replaced
    // together.
    TSystemRequests(connection()).setConst(1004, C::text(doc), kTimeoutSec);
}

} // namespace zx

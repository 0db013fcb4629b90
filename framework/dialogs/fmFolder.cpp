/*
 * Edits one folder row, new or existing, in a local table and posts it to the server. Prepare has
 * to run first: it parses the ids, loads the row and fills the controls. Typing and the parent
 * buttons then write into the table, which is the single source for what is displayed and for
 * whether anything needs saving. Save validates the name and the parent before posting; both OK
 * and the save prompt on cancel go through it. The saved flag, not the dialog's result code, tells
 * the caller whether the server took the change.
 */
#include "framework/dialogs/fmFolder.h"

#include "framework/controls/FolderTree.h"

#include "core/data/Field.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/controls/FolderSql.h"
#include "framework/controls/fmFolderFieldDialog.h"
#include "framework/grid/ButtonEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

namespace zx {

namespace {

// An id as the callers hand it over: empty for none. Anything that is no
// whole number is refused, since it goes into the statement's text.
qint64 parseId(const QString& text)
{
    // Surrounding blanks are ignored: " 15 " gives 15, a blank text gives 0, and "15a" raises.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 id = t.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("Неверный код папки: \"%1\".").arg(t));
    return id;
}

} // namespace

TfmFolder::TfmFolder(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFolder"));
    setWindowTitle(ApplicationTitle());

    QWidget* header = MakeFolderDialogHeader(this, lbTop);

    auto* lbName = new QLabel(QStringLiteral("Наименование:"), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMinimumWidth(280);
    auto* lbParent = new QLabel(QStringLiteral("Родительская папка:"), this);
    edParent = new TButtonEdit(this);
    edParent->setObjectName(QStringLiteral("edParent"));
    // The parent's name changes only through the buttons, so it can't drift away from the
    // parent_id stored beside it.
    edParent->setTextReadOnly(true);
    // The order of these two calls sets the numbers edParentButtonClick receives: 0 for the
    // chooser, 1 for clearing.
    edParent->addButton();
    edParent->addButton(style()->standardIcon(QStyle::SP_DialogDiscardButton));


    auto* fields = new QGridLayout;
    fields->addWidget(lbName, 0, 0);
    fields->addWidget(edName, 0, 1);
    fields->addWidget(lbParent, 1, 0);
    fields->addWidget(edParent, 1, 1);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addLayout(fields);
    body->addLayout(buttons);
    layout->addLayout(body);

    // textEdited fires for the user's typing but not for setText, so showRecord can fill the box
    // without putting the row into edit.
    connect(edName, &QLineEdit::textEdited, this, [this](const QString& text) { Guarded([&] { nameEdited(text); }); });
    connect(edParent, &TButtonEdit::buttonClicked, this,
            [this](int n) { Guarded([this, n] { edParentButtonClick(n); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &TfmFolder::reject);

    // Applies to every row appended here, whether by prepare or by editRow, so a new row is always
    // marked as a folder that isn't deleted.
    table.AfterInsert = [](TDataSet& ds) {
        ds.fieldByName(QStringLiteral("isFolder"))->setAsInteger(1);
        ds.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
    };
    TranslateComponent(this);
}

TfmFolder::~TfmFolder()
{
    // The selection lets go of the table before the members are destroyed.
    m_selection.setTable(nullptr);
}

void TfmFolder::prepare(TJTransport* connection, const QString& tableName, const QString& folderId,
                        const QString& caption, const QString& parentId, const QString& parentName,
                        TCustomAccessValidator* validator)
{
    // Both ids are parsed before any state changes, so a malformed one raises with the dialog
    // untouched.
    m_folderId = parseId(folderId);
    const qint64 parent = parseId(parentId);
    m_tableName = tableName;
    m_caption = caption;
    m_validator = validator;
    saved = false;
    table.JClient = connection;
    lbTop->setText(Translate(m_folderId > 0 ? QStringLiteral("Редактирование папки") : QStringLiteral("Создание папки")));

    SetupFolderSelection(m_selection, tableName, m_folderId);
    m_selection.setTable(&table);
    m_selection.selectFromDB();
    // An empty result is an error only for an existing folder; for a new one it is the normal
    // start, and editRow appends the row later.
    if (m_folderId > 0 && table.isEmpty())
        throw Error(Translate(QStringLiteral("Запись удалена.")));
    // A given parent has to be stored at once, so the row is appended here instead of on the first
    // keystroke.
    if (m_folderId <= 0 && parent > 0) {
        table.append();
        table.fieldByName(QStringLiteral("parent_id"))->setAsInteger(parent);
        table.fieldByName(QStringLiteral("parent"))->setAsString(parentName);
    }
    showRecord();
}

void TfmFolder::showRecord()
{
    const bool hasRow = table.active() && !table.isEmpty();
    const QString name = hasRow ? table.fieldByName(QStringLiteral("name"))->asString() : QString();
    // Setting an equal text again would still move the cursor to the end and drop the undo
    // history.
    if (edName->text() != name)
        edName->setText(name);
    edParent->lineEdit()->setText(hasRow ? table.fieldByName(QStringLiteral("parent"))->asString() : QString());
}

void TfmFolder::editRow()
{
    // Every change passes through here first. A row already in edit is left alone, so successive
    // keystrokes belong to one edit.
    if (table.isEditing())
        return;
    if (table.isEmpty())
        table.append();
    else
        table.edit();
}

void TfmFolder::nameEdited(const QString& text)
{
    editRow();
    table.fieldByName(QStringLiteral("name"))->setAsString(text);
}

bool TfmFolder::hasChanges() const
{
    // An open edit counts as a change even when the values end up as they were.
    return table.active() && (table.isEditing() || table.isModified());
}

void TfmFolder::checkParent()
{
    // A folder not yet on the server has nothing below it, so no choice of parent can close a
    // loop.
    if (m_folderId <= 0)
        return;
    const TField* parent = table.fieldByName(QStringLiteral("parent_id"));
    // A cleared parent puts the folder at the top level, which can't form a loop, and an untouched
    // parent needs no query.
    if (parent->isNull() || !IsFieldModified(table, QStringLiteral("parent_id")))
        return;
    // The chooser offers every folder, this one and those below it too: a
    // folder put under itself would take its branch out of the tree.
    if (parent->value().toInt64() == m_folderId)
        throw Error(Translate(QStringLiteral("Папку нельзя переместить в саму себя.")));
    TJTable folders;
    folders.setTrackChanges(false);
    folders.JClient = table.JClient.get();
    folders.SQL = {QStringLiteral("select id, parent_id from ") + m_tableName + QStringLiteral(" where isFolder = 1")};
    folders.selectFromDB(30);
    QHash<qint64, TJValue> parentOf;
    const TField* id = folders.fieldByName(QStringLiteral("id"));
    const TField* up = folders.fieldByName(QStringLiteral("parent_id"));
    for (folders.first(); !folders.eof(); folders.next())
        parentOf.insert(id->value().toInt64(), up->value());
    // Climbs from the new parent towards the root. If folder 5 is to go under 9, and 9 lies in 7,
    // which lies in 5, the walk visits 9 and 7, reaches 5 and raises. The seen set ends the walk
    // if the stored data already contains a loop.
    QSet<qint64> seen;
    for (TJValue at = parent->value(); !at.isNull() && !seen.contains(at.toInt64()); at = parentOf.value(at.toInt64())) {
        if (at.toInt64() == m_folderId)
            throw Error(Translate(QStringLiteral("Папку нельзя переместить во вложенную в неё папку.")));
        seen.insert(at.toInt64());
    }
}

void TfmFolder::save()
{
    if (table.isEditing()) {
        if (table.fieldByName(QStringLiteral("name"))->asString().trimmed().isEmpty())
            throw Error(Translate(QStringLiteral("Введите наименование папки.")));
        checkParent();
    }
    // With nothing to send, saved keeps its value, so OK on an untouched dialog closes it without
    // reporting a save.
    if (!hasChanges())
        return;
    // Posted while the row is still being edited: a refusal leaves it so,
    // with what the user typed, and the next OK sends it again.
    table.applyToDB(m_validator);
    if (table.isEditing())
        table.post();
    // Without this the posted row would still count as modified, and closing would ask about
    // saving again.
    table.resetChanges();
    saved = true;
}

void TfmFolder::btOkClick()
{
    // If save raises, accept is skipped and the dialog stays open for another try.
    save();
    accept();
}

void TfmFolder::edParentButtonClick(int button)
{
    if (button == 0) {
        TfmFolderFieldDialog::execute(&table, m_tableName, QStringLiteral("parent_id"), QStringLiteral("parent"),
                                      m_caption, true);
    } else if (button == 1) {
        editRow();
        table.fieldByName(QStringLiteral("parent_id"))->clear();
        table.fieldByName(QStringLiteral("parent"))->clear();
    }
    // Both branches change only the table, so the controls are refilled from it; the typed name
    // survives because it is stored there too.
    showRecord();
}

void TfmFolder::reject()
{
    if (hasChanges()) {
        // The callback passes on whether save succeeded; a false answer from the prompt keeps the
        // dialog open.
        if (!AskSaveChanges([this] { return Guarded([this] { save(); }); }))
            return;
        // Not saved: the edit is dropped.
        if (table.isEditing())
            table.cancel();
    }
    // A save made from the prompt closes the dialog as accepted, although the user pressed Cancel.
    if (saved)
        QDialog::accept();
    else
        QDialog::reject();
}

bool TfmFolder::execute(TJTransport* connection, const QString& tableName, const QString& folderId,
                        const QString& caption, const QString& parentId, const QString& parentName,
                        TCustomAccessValidator* validator)
{
    TfmFolder dialog;
    dialog.prepare(connection, tableName, folderId, caption, parentId, parentName, validator);
    dialog.exec();
    return dialog.saved;
}

} // namespace zx

/*
 * Shows the details of one stored attachment and lets the user change its name and folder. prepare
 * sets the row id and fills the folder choices, the first showing starts load, and load remembers
 * the name and folder it read. btOkClick compares the editors with these remembered values and
 * writes to the server only when something differs. The row can vanish meanwhile, so both load and
 * btOkClick check that it still exists.
 */
#include "framework/dialogs/fmAttachmentProperties.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/controls/FolderTree.h"
#include "framework/dialogs/fmAttachmentDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {

// An emptied folder is written as null, not as an empty string.
TJValue propertyTextOrNull(const QString& text)
{
    return text.isEmpty() ? TJValue() : TJValue(text);
}

} // namespace

// ---- TfmAttachmentProperties ------------------------------------------------------------

TfmAttachmentProperties::TfmAttachmentProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAttachmentProperties"));
    setWindowTitle(QStringLiteral("Прикрепленный файл"));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    cbFolder = MakeAttachmentFolderBox(this);
    // Makes a value label with an object name and text the user can select with the mouse and
    // copy; load fills it.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    lbFileName = label("lbFileName");
    lbFileDt = label("lbFileDt");
    lbFileSize = label("lbFileSize");
    lbInsDt = label("lbInsDt");
    lbInsUser = label("lbInsUser");
    lbUpdDt = label("lbUpdDt");
    lbUpdUser = label("lbUpdUser");

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Наименование:"), edName);
    top->addRow(QStringLiteral("Папка:"), cbFolder);
    // Builds one titled group of caption and value rows. The layout is created on the box, so
    // adding a label also moves it from the dialog into the box.
    auto block = [this](const QString& caption, std::initializer_list<std::pair<QString, QLabel*>> rows) {
        auto* box = new QGroupBox(caption, this);
        auto* form = new QFormLayout(box);
        for (const auto& [text, value] : rows)
            form->addRow(text, value);
        return box;
    };
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    // Keeps the buttons from taking Enter for themselves; the key reaches keyPressEvent, which
    // treats it as OK.
    btOk->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(block(QStringLiteral("Файл"), {{QStringLiteral("Имя:"), lbFileName},
                                                    {QStringLiteral("Дата:"), lbFileDt},
                                                    {QStringLiteral("Размер:"), lbFileSize}}));
    layout->addWidget(
        block(QStringLiteral("Загружено"), {{QStringLiteral("Дата:"), lbInsDt}, {QStringLiteral("Пользователь:"), lbInsUser}}));
    layout->addWidget(block(QStringLiteral("Редактировано"),
                            {{QStringLiteral("Дата:"), lbUpdDt}, {QStringLiteral("Пользователь:"), lbUpdUser}}));
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

// Clearing m_loaded makes the next showing read the row, so the dialog can be prepared again for
// another attachment. The editors keep their old text until load has run.
void TfmAttachmentProperties::prepare(TJClient* connection, qint64 id, TJTable* list)
{
    m_connection = connection;
    m_id = id;
    m_list = list;
    m_loaded = false;
    cbFolder->clear();
    if (list)
        cbFolder->addItems(AttachmentFolders(*list));
}

bool TfmAttachmentProperties::load()
{
    // A local table used for display alone; the joins bring the user names. They are left joins,
    // so an attachment without a known editor still gives a row, with that name empty.
    TJTable row;
    row.JClient = m_connection;
    row.SQL = {QStringLiteral(
                   "select Main.id, Main.ins_dt, IU.name as ins_user,  Main.upd_dt, Main.upd_user_id, UU.name as upd_user,  "
                   "Main.name, Main.folder, Main.fileName, Main.fileSize, Main.fileDt from tbAttachment Main left join "
                   "tbUser IU on IU.id = Main.ins_user_id left join tbUser UU on UU.id = Main.upd_user_id where Main.id = ") +
               QString::number(m_id)};
    row.selectFromDB(30);
    // Set once the query has succeeded, even if it found nothing: showing the dialog again does
    // not repeat the query until prepare is called. A failed query leaves it false.
    m_loaded = true;
    // The row is gone, so there is nothing to edit: the user is warned and the dialog closes as
    // cancelled.
    if (row.isEmpty()) {
        ShowWarning(QStringLiteral("Файл был удалён другим пользователем."));
        reject();
        return false;
    }
    auto text = [&](const char* field) { return row.fieldByName(QString::fromLatin1(field))->asString(); };
    // Kept as read, for btOkClick to detect a change.
    m_loadedName = text("name");
    m_loadedFolder = text("folder");
    edName->setText(m_loadedName);
    cbFolder->setEditText(m_loadedFolder);
    lbFileName->setText(text("fileName"));
    lbFileDt->setText(text("fileDt"));
    // The size is written with the digit grouping of the user's locale.
    lbFileSize->setText(QLocale().toString(row.fieldByName(QStringLiteral("fileSize"))->asLargeInt()));
    lbInsDt->setText(text("ins_dt"));
    lbInsUser->setText(text("ins_user"));
    lbUpdDt->setText(text("upd_dt"));
    lbUpdUser->setText(text("upd_user"));
    return true;
}

void TfmAttachmentProperties::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer lets the show event finish first, so load runs from the event loop, where its
    // warning and reject() act on a dialog already shown. With this as context the call is dropped
    // if the dialog is destroyed before.
    if (!m_loaded)
        QTimer::singleShot(0, this, [this] {
            // The result of load is not needed here, as it closes the dialog itself when the row
            // is gone; this reject() covers a load that raised an error.
            if (!Guarded([this] { load(); }))
                reject();
        });
}

void TfmAttachmentProperties::keyPressEvent(QKeyEvent* event)
{
    if (AttachmentDialogKey(this, event, [this] { btOkClick(); }))
        return;
    QDialog::keyPressEvent(event);
}

// The trimmed text of the editor, the same value btOkClick checks and stores, so a name of spaces
// counts as empty.
QString TfmAttachmentProperties::name() const
{
    return edName->text().trimmed();
}

QString TfmAttachmentProperties::folder() const
{
    return cbFolder->currentText().trimmed();
}

void TfmAttachmentProperties::btOkClick()
{
    const QString newName = name();
    if (newName.isEmpty()) {
        edName->setFocus();
        throw Error(Translate(QStringLiteral("Введите наименование файла.")));
    }
    const QString newFolder = folder();
    // Unchanged values skip the server entirely, so OK alone does not mark the user as the last
    // editor.
    if (newName != m_loadedName || newFolder != m_loadedFolder) {
        TJTable post;
        post.JClient = m_connection;
        post.TableName = QStringLiteral("tbAttachment");
        post.KeyField = QStringLiteral("id");
        // Limits what is written to these columns; the file's data and its other details are not
        // part of the update.
        post.PostedFields = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("folder"),
                             QStringLiteral("upd_user_id")};
        post.SQL = {QStringLiteral("select id, name, folder, upd_user_id from tbAttachment where id = ") +
                    QString::number(m_id)};
        // Reads the row afresh, since it may have been deleted while the dialog was open. In that
        // case the error leaves the dialog open, unlike in load.
        post.selectFromDB(30);
        if (post.isEmpty())
            throw Error(Translate(QStringLiteral("Файл был удалён другим пользователем.")));
        post.edit();
        post.fieldByName(QStringLiteral("name"))->setValue(TJValue(newName));
        post.fieldByName(QStringLiteral("folder"))->setValue(propertyTextOrNull(newFolder));
        post.fieldByName(QStringLiteral("upd_user_id"))->setValue(TJValue(m_connection->getUserID()));
        // post() ends the edit in the local table, and applyToDB() then sends it to the server;
        // the order matters. accept() follows only when both have succeeded.
        post.post();
        post.applyToDB();
    }
    accept();
}

} // namespace zx

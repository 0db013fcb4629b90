/*
 * Names a chosen file and stores it as a row of tbAttachment. prepare sets the target record, the
 * card's list and a suggested name, and must run before OK. btOkClick checks the input, sends the
 * file inside the row or to the server's storage depending on its size, and then repeats the new
 * row in the card's list. The folder box, the key handling and the folder list are free functions
 * that the properties dialog uses as well.
 */
#include "framework/dialogs/fmAttachmentDialog.h"

#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/controls/FolderTree.h"
#include "framework/dialogs/CardAttachments.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {

// The busy cursor comes back also when a step fails.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and so take away an override set by someone
    // else.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

QComboBox* MakeAttachmentFolderBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbFolder"));
    box->setEditable(true);
    // Typed text stays in the editor; Enter does not add it to the drop-down list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Enter counts as taken even when ok fails, so the key does not go on to QDialog and the dialog
// stays open for a correction.
bool AttachmentDialogKey(QDialog* dialog, QKeyEvent* event, const std::function<void()>& ok)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Guarded(ok);
        return true;
    }
    if (event->key() == Qt::Key_F1) {
        ShowFormHelp(dialog);
        return true;
    }
    return false;
}

namespace {

// No folder is stored as null, not as an empty string.
TJValue textOrNull(const QString& text)
{
    return text.isEmpty() ? TJValue() : TJValue(text);
}

} // namespace

// Reads the rows by index without moving the list's current row. An inactive list, or one without
// a folder column, gives an empty result.
QStringList AttachmentFolders(const TJTable& list)
{
    QStringList out;
    if (!list.active())
        return out;
    const TField* folder = list.findField(QStringLiteral("folder"));
    if (!folder)
        return out;
    // Folders are told apart by case but sorted without it: "Docs" and "docs" both stay and end up
    // next to each other.
    QSet<QString> seen;
    for (int row = 0; row < list.recordCount(); ++row) {
        const QString f = folder->valueAt(list.recordAt(row)).toString();
        if (!f.isEmpty() && !seen.contains(f)) {
            seen.insert(f);
            out << f;
        }
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

// ---- TfmAttachmentDialog --------------------------------------------------------------

TfmAttachmentDialog::TfmAttachmentDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAttachmentDialog"));
    setWindowTitle(QStringLiteral("Прикрепление файла"));
    lbHint = new QLabel(QStringLiteral("Введите наименование, под которым файл будет отображаться в карточке элемента"),
                        this);
    lbHint->setWordWrap(true);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    cbFolder = MakeAttachmentFolderBox(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Папка:"), cbFolder);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btOk, btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbHint);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // With no default or auto-default button, Enter is not turned into a button click and reaches
    // keyPressEvent instead.
    btOk->setDefault(false);
    btOk->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs last, when the child widgets to translate exist.
    TranslateComponent(this);
}

void TfmAttachmentDialog::prepare(TJClient* connection, int tableId, qint64 recordId, TJTable* list,
                                  const QString& fileName)
{
    m_connection = connection;
    m_tableId = tableId;
    m_recordId = recordId;
    m_list = list;
    m_fileName = fileName;
    // Only the last extension is cut: "archive.tar.gz" suggests "archive.tar".
    edName->setText(QFileInfo(fileName).completeBaseName());
    cbFolder->clear();
    if (list)
        cbFolder->addItems(AttachmentFolders(*list));
    // Adding items to an empty combo box selects the first one; without this reset the file would
    // seem to belong to that folder.
    cbFolder->setCurrentIndex(-1);
    cbFolder->setEditText(QString());
}

void TfmAttachmentDialog::keyPressEvent(QKeyEvent* event)
{
    if (AttachmentDialogKey(this, event, [this] { btOkClick(); }))
        return;
    QDialog::keyPressEvent(event);
}

// Each check raises before anything is sent, and accept() is the last step, so a failure at any
// point leaves the dialog open with the user's input.
void TfmAttachmentDialog::btOkClick()
{
    if (!m_connection)
        throw Error(QStringLiteral("Connection is not defined (TfmAttachmentDialog.btOkClick)."));
    const QString name = edName->text().trimmed();
    if (name.isEmpty()) {
        edName->setFocus();
        throw Error(Translate(QStringLiteral("Введите наименование файла.")));
    }
    const QString folder = cbFolder->currentText().trimmed();
    const QFileInfo file(m_fileName);
    const qint64 size = GetFileSize64(m_fileName);
    // The order must match the column lists below from table_id to fileDt. The id column has no
    // value here: insertRec returns the new id. Each branch adds one last value, the storage name
    // or the file's bytes.
    const std::vector<TJValue> head{TJValue(m_tableId),     TJValue(m_recordId),   TJValue(m_connection->getUserID()),
                                    TJValue(name),          textOrNull(folder),    TJValue(file.fileName()),
                                    TJValue(file.suffix()), TJValue(qint64(size)), TJValue::fromDateTime(file.lastModified())};
    TSystemRequests requests(*m_connection);
    TBusyCursor busy;
    QString stored;
    if (AttachmentGoesToStorage(size)) {
        TAppServerInfo info;
        if (ServerInfo)
            info = ServerInfo();
        else
            requests.getAppServerInfo(info, 30);
        CheckAttachStorageAllowed(info, ExtendedMode && ExtendedMode());
        // The upload comes before the insert because the row records the name the server answered,
        // which need not be the one asked for.
        const QString answered =
            TFileTransfer(*m_connection).uploadFile(m_fileName, info.attachmentPath(file.fileName()), 30, nullptr, true);
        // Cuts the answer after its last separator, whichever kind comes last: "Attachments/a.pdf"
        // has it at 11 and leaves "a.pdf". Without a separator the index is -1 and the whole
        // answer is the name.
        const qsizetype cut =
            std::max(answered.lastIndexOf(info.pathSeparator.isEmpty() ? QStringLiteral("/") : info.pathSeparator),
                     std::max(answered.lastIndexOf(QLatin1Char('/')), answered.lastIndexOf(QLatin1Char('\\'))));
        stored = cut < 0 ? answered : answered.mid(cut + 1);
        std::vector<TJValue> values = head;
        values.push_back(TJValue(stored));
        m_newId = requests.insertRec(
            QStringLiteral("tbAttachment"),
            QStringLiteral("id,table_id,parent_id,ins_user_id,name,folder,fileName,fileExt,fileSize,fileDt,storageFileName"),
            values, 30);
    } else {
        std::vector<TJValue> values = head;
        values.push_back(TJValue::fromBytes(LoadStringFromFile(m_fileName)));
        m_newId = requests.insertRec(
            QStringLiteral("tbAttachment"),
            QStringLiteral("id,table_id,parent_id,ins_user_id,name,folder,fileName,fileExt,fileSize,fileDt,fileData"),
            values, 300);
    }
    // Repeats the row locally, so the card shows it without reading the list again. The storage
    // name is set just for a file that went to storage. A null or inactive list is skipped.
    if (m_list && m_list->active()) {
        m_list->append();
        m_list->fieldByName(QStringLiteral("id"))->setValue(TJValue(m_newId));
        m_list->fieldByName(QStringLiteral("name"))->setValue(TJValue(name));
        m_list->fieldByName(QStringLiteral("folder"))->setValue(textOrNull(folder));
        if (!stored.isEmpty())
            m_list->fieldByName(QStringLiteral("storageFileName"))->setValue(TJValue(stored));
        m_list->post();
    }
    accept();
}

} // namespace zx

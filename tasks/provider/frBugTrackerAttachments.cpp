/*
 * Shows the files of a message in a grid and lets the user attach, paste, open, save and delete
 * them. The rows live in the TJTable passed in, and the grid is only a copy rebuilt by refresh(),
 * with m_ids giving the record key of each grid row. Methods that add or delete change the table
 * first and then call refresh(), which also sets the buttons and tells the owner through Changed.
 * Those that act on the current file first call locateRow() to move the table to its record.
 * Nothing here sends the rows to the server.
 */
#include "tasks/provider/frBugTrackerAttachments.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "tasks/provider/BugTrackerRules.h"
#include "tasks/provider/fmBugTrackerImageDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace zx {

namespace {

// The busy cursor while files are read: a 50 MB file takes a moment.
class TBusyCursor {
public:
    // Override cursors form a stack in Qt, so each push needs exactly one pop. Tying the pop to
    // the destructor keeps that true when reading raises an error, and the deleted copying
    // prevents a second pop.
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

TfrBugTrackerAttachments::TfrBugTrackerAttachments(TJTable& attachments, QWidget* parent)
    : QWidget(parent), m_table(attachments)
{
    setObjectName(QStringLiteral("frAttachments"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    const auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    m_btAttach = button(QStringLiteral("Прикрепить файл(ы)"), "btAttach");
    m_btPaste = button(QStringLiteral("Вставить картинку"), "btPaste");
    m_btOpen = button(QStringLiteral("Открыть"), "btOpen");
    m_btDelete = button(QStringLiteral("Удалить"), "btDelete");
    m_btSave = button(QStringLiteral("Сохранить"), "btSave");
    bar->addStretch(1);
    layout->addLayout(bar);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("grAttachments"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Имя файла"), QStringLiteral("Расширение"), QStringLiteral("Размер, байт")});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_grid, 1);

    // The dialogs, the opening of a file and the clipboard are reached through replaceable
    // functions, with these as defaults. Each is tested before use: an empty chooser counts as a
    // cancelled dialog, and an empty Clipboard as an empty clipboard.
    ChooseFiles = [this] {
        return QFileDialog::getOpenFileNames(this, Translate(QStringLiteral("Прикрепление файла")));
    };
    ChooseSaveFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Сохранить")), proposed);
    };
    OpenFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    Clipboard = [] { return QGuiApplication::clipboard()->mimeData(); };

    connect(m_btAttach, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            const QStringList paths = ChooseFiles ? ChooseFiles() : QStringList();
            if (!paths.isEmpty())
                attachFiles(paths);
        });
    });
    connect(m_btPaste, &QPushButton::clicked, this, [this] { Guarded([&] { pastePicture(Clipboard ? Clipboard() : nullptr); }); });
    connect(m_btOpen, &QPushButton::clicked, this, [this] { Guarded([&] { openCurrent(); }); });
    connect(m_btSave, &QPushButton::clicked, this, [this] { Guarded([&] { saveCurrent(); }); });
    connect(m_btDelete, &QPushButton::clicked, this, [this] { Guarded([&] { deleteCurrent(); }); });
    connect(m_grid, &QTableWidget::doubleClicked, this, [this] { Guarded([&] { openCurrent(); }); });
    TranslateComponent(this);
    // Brings the buttons into line with the table even if it is still closed. Changed has not been
    // set by the owner at this point, so an owner that needs it calls refresh() again.
    refresh();
}

int TfrBugTrackerAttachments::count() const
{
    return m_table.active() ? m_table.recordCount() : 0;
}

// Sums fileSize over all rows, so files of 1000 and 500 bytes give 1500. The walk moves the
// table's cursor, hence the const_cast, and the saved position is restored afterwards so that the
// caller sees no change.
qint64 TfrBugTrackerAttachments::attachedBytes() const
{
    qint64 total = 0;
    if (!m_table.active())
        return 0;
    auto& t = const_cast<TJTable&>(m_table);
    t.pushPosition();
    for (t.first(); !t.eof(); t.next())
        total += t.fieldByName(QStringLiteral("fileSize"))->asLargeInt();
    t.popPosition();
    return total;
}

void TfrBugTrackerAttachments::refresh()
{
    // The grid and m_ids are emptied and filled together: row i of the grid must always match
    // m_ids[i], or an action would hit another file.
    m_grid->setRowCount(0);
    m_ids.clear();
    if (m_table.active()) {
        m_table.pushPosition();
        for (m_table.first(); !m_table.eof(); m_table.next()) {
            const int row = m_grid->rowCount();
            m_grid->insertRow(row);
            m_ids << m_table.fieldByName(m_table.KeyField)->asLargeInt();
            m_grid->setItem(row, 0, new QTableWidgetItem(m_table.fieldByName(QStringLiteral("fileName"))->asString()));
            m_grid->setItem(row, 1, new QTableWidgetItem(m_table.fieldByName(QStringLiteral("fileExt"))->asString()));
            auto* size = new QTableWidgetItem(QString::number(m_table.fieldByName(QStringLiteral("fileSize"))->asLargeInt()));
            size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(row, 2, size);
        }
        m_table.popPosition();
    }
    // Emptying the grid also dropped its current cell, so the last row becomes current: with three
    // files that is row 2. A file just attached is thus ready for Открыть or Удалить.
    if (m_grid->rowCount() > 0 && m_grid->currentRow() < 0)
        m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
    const bool any = m_grid->rowCount() > 0;
    m_btOpen->setEnabled(any);
    m_btDelete->setEnabled(any);
    m_btSave->setEnabled(any);
    if (Changed)
        Changed();
}

// Moves the table to the record shown in a grid row, so that the caller can read or delete it. It
// searches by key, as the table's own cursor does not follow the grid. A row of -1, meaning no
// selection, gives false.
bool TfrBugTrackerAttachments::locateRow(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return false;
    return const_cast<TJTable&>(m_table).locate(m_table.KeyField, TJValue(m_ids.at(row)));
}

void TfrBugTrackerAttachments::addRow(const QString& name, const QString& ext, const QByteArray& bytes)
{
    m_table.append();
    m_table.fieldByName(QStringLiteral("fileName"))->setAsString(name);
    m_table.fieldByName(QStringLiteral("fileExt"))->setAsString(ext);
    // The size is taken from the bytes held, not from the disk, so the total in attachedBytes()
    // agrees with the stored data.
    m_table.fieldByName(QStringLiteral("fileSize"))->setAsInteger(bytes.size());
    m_table.fieldByName(QStringLiteral("fileData"))->setAsBytes(bytes);
    m_table.post();
}

// Attaches all the given files or none. Existence and size are checked for the whole list first,
// then every file is read into memory, and the table is touched only after the last check has
// passed.
void TfrBugTrackerAttachments::attachFiles(const QStringList& paths)
{
    QList<qint64> sizes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            throw Error(Translate(QStringLiteral("Файл ")) + QLatin1Char('"') + path + QLatin1Char('"') +
                        Translate(QStringLiteral(" не найден.")));
        sizes << info.size();
    }
    // A cheap first check on the sizes reported by the disk, so that an oversized selection is
    // refused before any reading.
    const QString refusal = BugTrackerAttachmentRefusal(attachedBytes(), sizes);
    if (!refusal.isEmpty())
        throw Error(refusal);
    TBusyCursor busy;
    // Read first, add after: a file that vanished or cannot be read leaves
    // the message as it was.
    std::vector<std::pair<QFileInfo, QByteArray>> files;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(TranslateFmt(QStringLiteral("Не удалось прочитать файл \"%\": %"), {path, file.errorString()}));
        // Reading one byte past the limit tells a file of exactly the permitted size from a larger
        // one without loading all of the latter.
        QByteArray bytes = file.read(kBugTrackerMaxAttachmentBytes + 1);
        if (bytes.size() > kBugTrackerMaxAttachmentBytes)
            throw Error(BugTrackerAttachmentRefusal(0, {bytes.size()}));
        files.emplace_back(QFileInfo(path), std::move(bytes));
    }
    // The files may have changed since their sizes were taken, so the sum is checked again on what
    // was read. With 10 bytes attached and files of 3 and 4 the total is 17, and a refusal would
    // be worded for 10 attached and 7 new.
    qint64 total = attachedBytes();
    for (const auto& f : files)
        total += f.second.size();
    if (total > kBugTrackerMaxAttachmentBytes)
        throw Error(BugTrackerAttachmentRefusal(attachedBytes(), {total - attachedBytes()}));
    for (const auto& [info, bytes] : files)
        addRow(info.completeBaseName(), info.suffix(), bytes);
    refresh();
}

void TfrBugTrackerAttachments::attachDropped(const QList<QUrl>& urls)
{
    QStringList paths;
    // Folders, links and missing files in a drop are passed over silently, whereas attachFiles()
    // raises an error for a path that is not a file. A drop with no usable file does nothing.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty())
        attachFiles(paths);
}

void TfrBugTrackerAttachments::pastePicture(const QMimeData* data)
{
    std::optional<TPastedPicture> picture;
    {
        // The inner block ends the busy cursor before the dialog opens, so the user does not type
        // the name under a wait cursor.
        TBusyCursor busy;
        picture = PictureFromClipboard(data, kBugTrackerMaxAttachmentBytes);
    }
    const std::optional<QString> name = AskPastedPictureName(this, picture->image, count());
    if (!name)
        return;
    // PictureFromClipboard() knew only the limit for a single picture; here the files already
    // attached are counted in.
    const QString refusal = BugTrackerAttachmentRefusal(attachedBytes(), {picture->bytes.size()});
    if (!refusal.isEmpty())
        throw Error(refusal);
    addRow(name->trimmed(), picture->ext, picture->bytes);
    refresh();
}

// Writes the current file into the download folder, passes that copy to OpenFile and returns its
// path, or an empty string when no row is selected. Changes made to the copy are not read back
// into the message.
QString TfrBugTrackerAttachments::openCurrent()
{
    if (!locateRow(m_grid->currentRow()))
        return {};
    const QString path = BugTrackerWriteFreeFile(BugTrackerDownloadFolder(),
                                                 m_table.fieldByName(QStringLiteral("fileName"))->asString(),
                                                 m_table.fieldByName(QStringLiteral("fileExt"))->asString(),
                                                 m_table.fieldByName(QStringLiteral("fileData"))->asBytes());
    if (OpenFile)
        OpenFile(path);
    return path;
}

void TfrBugTrackerAttachments::saveCurrent()
{
    if (!locateRow(m_grid->currentRow()))
        return;
    // The stored name and extension are each passed through BugTrackerSafeFileName() before being
    // proposed. The dot is added only when there is an extension: "report" and "pdf" give
    // "report.pdf", while "report" alone stays as it is.
    const QString name = BugTrackerSafeFileName(m_table.fieldByName(QStringLiteral("fileName"))->asString());
    const QString ext = BugTrackerSafeFileName(m_table.fieldByName(QStringLiteral("fileExt"))->asString());
    const QString target = ChooseSaveFile ? ChooseSaveFile(ext.isEmpty() ? name : name + QLatin1Char('.') + ext)
                                          : QString();
    if (target.isEmpty())
        return;
    const QByteArray bytes = m_table.fieldByName(QStringLiteral("fileData"))->asBytes();
    QFile file(target);
    // QFile buffers its writes, so a full disk may show up only at flush(); that is why its result
    // is tested along with the number of bytes written.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл \"%\": %"), {target, file.errorString()}));
}

void TfrBugTrackerAttachments::deleteCurrent()
{
    if (!locateRow(m_grid->currentRow()))
        return;
    const QString name = m_table.fieldByName(QStringLiteral("fileName"))->asString();
    if (!AskOkCancelFmt(QStringLiteral("Файл \"%\" будет удалён из сообщения."), {name}))
        return;
    // Deletes the record that locateRow() has made current. The refresh after it is needed to
    // bring the grid rows and m_ids back into step with the table.
    m_table.deleteRecord();
    refresh();
}

} // namespace zx

/*
 * Shows the wallpaper files kept on the server as a ticked, ordered list and turns the ticks into
 * the caller's list of names. The first showing starts loadList(), which fills m_info, on which
 * the path helpers depend, then reads the folder listing and merges it with the caller's
 * selection. Adding, pasting and deleting change the server at once; a new file first takes a
 * number from a server constant, and that number heads its stored name. Ticks and order live in
 * the list widget until OK, or a Yes on closing, writes them through the m_selection reference.
 * The result is Accepted when that list was rewritten.
 */
#include "fleet/settings/fmMmWallpaper.h"

#include "core/connection/FileTransfer.h"
#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/gui/Clipboard.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/LogTablePanel.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "fleet/kit/fmFileProgress.h"
#include "framework/base/fmManager.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <set>

namespace zx {

namespace {

// Also the key under which the constructor loads and done() saves the window position, so both
// must use the same name.
const char* const kMmWallpaperFormName = "TfmMmWallpaper";
// The server constant behind takeNumber(). It holds the last number handed out, not the next free
// one.
constexpr int kMmWallpaperSetting = 1037;

// What follows the last separator of either kind: the reply names the stored
// file with the server's own, a listing must not lead a local path elsewhere.
QString mmWallpaperNamePart(const QString& path)
{
    // lastIndexOf() gives -1 for a missing separator, so a bare name has cut -1 and mid(0) returns
    // it whole. For "a\b/c.png" cut is 3 and the result is "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// Null when no manager exists; the dialog then works without loading or saving its position.
TfmManager* mmWallpaperManager()
{
    const auto& managers = TfmManager::managers();
    return managers.empty() ? nullptr : managers.front();
}

} // namespace

QList<TWallpaperEntry> WallpaperListOrder(const QStringList& selection, const QStringList& listed)
{
    QStringList sorted = listed;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    std::set<QString> taken; // lower case
    QList<TWallpaperEntry> out;
    for (const QString& name : selection) {
        const QString key = name.toLower();
        if (taken.count(key) || !sorted.contains(name, Qt::CaseInsensitive))
            continue;
        taken.insert(key);
        // Keeps the profile's spelling rather than the server's; a mere difference in case
        // therefore does not count as a change in selectionChanged().
        out.append({name, true});
    }
    for (const QString& name : sorted) {
        const QString key = name.toLower();
        if (taken.count(key))
            continue;
        taken.insert(key);
        out.append({name, false});
    }
    return out;
}

QString WallpaperNumberText(qint64 number)
{
    // The width is a minimum, so 1000 stays "1000". As text it then sorts before "999" in the
    // unticked part of the list.
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// Takes the direct children of the root element that carry a name. A missing or unreadable size
// becomes 0, as does a negative one, and of two equal names the later size stays.
std::map<QString, qint64> WallpaperListing(const QString& xml)
{
    std::map<QString, qint64> sizes;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = reader.attributes().value(QStringLiteral("name")).toString();
            // The root has depth 1, so depth 2 means its direct children; anything nested deeper
            // is passed over.
            if (depth == 2 && !name.isEmpty())
                sizes[name] = std::max<qint64>(0, reader.attributes().value(QStringLiteral("size")).toLongLong());
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A malformed document also ends the loop, so the error has to be looked for here. Throwing
    // discards the names read up to that point instead of passing off a partial listing as the
    // folder.
    if (reader.hasError())
        throw Error(TranslateFmt(QStringLiteral("Неверный ответ сервера: %"), {reader.errorString()}));
    return sizes;
}

void CheckWallpaperLocalName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('\r')) || fileName.contains(QLatin1Char('\n')) ||
        fileName.contains(QLatin1Char('\\')) || !fitsCp1251(fileName))
        throw Error(TranslateFmt(QStringLiteral("Имя файла \"%\" нельзя передать на сервер: переименуйте файл."),
                                 {fileName}));
}

QString WallpaperBitmapName(const QString& folder, const QString& number)
{
    const QDir dir(folder);
    const QString stem = number + QStringLiteral(". image");
    QString name = stem + QStringLiteral(".bmp");
    // Looks in the local folder alone: if "007. image.bmp" is there the result is "007.
    // image_1.bmp", and that name is then used on the server too.
    for (int k = 1; QFileInfo::exists(dir.filePath(name)); ++k)
        name = stem + QLatin1Char('_') + QString::number(k) + QStringLiteral(".bmp");
    return name;
}

// Builds the window with an empty list; loadList() fills it after the first showing. Connection
// and selection are kept as references, so both must outlive the dialog.
TfmMmWallpaper::TfmMmWallpaper(TJClient& connection, QStringList& selection, QWidget* parent)
    : QDialog(parent), m_connection(connection), m_selection(selection)
{
    setObjectName(QLatin1String(kMmWallpaperFormName));
    setWindowTitle(Translate(QStringLiteral("Файлы заставки микромаркетов")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto action = [this](const char* name, const QString& text, const QString& tip) {
        QAction* a = toolBar->addAction(Translate(text));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(Translate(tip));
        return a;
    };
    mnAdd = action("mnAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить изображение или видеоролик"));
    mnPaste = action("mnPaste", QStringLiteral("Вставить"), QStringLiteral("Вставить картинку из буфера обмена"));
    mnDelete = action("mnDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить файл"));
    toolBar->addSeparator();
    mnOpen = action("mnOpen", QStringLiteral("Открыть"), QStringLiteral("Скачать и открыть файл"));
    mnDownload = action("mnDownload", QStringLiteral("Скачать"), QStringLiteral("Скачать файл"));
    toolBar->addSeparator();
    mnUp = action("mnUp", QStringLiteral("Переместить вверх"), QStringLiteral("Переместить вверх"));
    mnDown = action("mnDown", QStringLiteral("Переместить вниз"), QStringLiteral("Переместить вниз"));
    layout->addWidget(toolBar);
    edFiles = new QListWidget(this);
    edFiles->setObjectName(QStringLiteral("edFiles"));
    edFiles->setMinimumSize(420, 300);
    layout->addWidget(edFiles);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // The panels a shade lighter than the buttons, as the other file dialogs.
    QPalette light = palette();
    light.setColor(QPalette::Window, AdjustColor(palette().color(QPalette::Button), 20));
    setPalette(light);
    setAutoFillBackground(true);

    // Makes a slot from a pointer to a command. The inner lambda drops the command's bool or
    // QString result, and an Error raised by the command meets Guarded before it can reach Qt's
    // signal code.
    const auto guarded = [this](auto member) { return [this, member] { Guarded([this, member] { (this->*member)(); }); }; };
    connect(mnAdd, &QAction::triggered, this, guarded(&TfmMmWallpaper::addClick));
    connect(mnPaste, &QAction::triggered, this, guarded(&TfmMmWallpaper::pasteClick));
    connect(mnDelete, &QAction::triggered, this, guarded(&TfmMmWallpaper::deleteClick));
    connect(mnOpen, &QAction::triggered, this, guarded(&TfmMmWallpaper::openClick));
    connect(mnDownload, &QAction::triggered, this, guarded(&TfmMmWallpaper::downloadClick));
    connect(mnUp, &QAction::triggered, this, [this] { Guarded([this] { moveClick(true); }); });
    connect(mnDown, &QAction::triggered, this, [this] { Guarded([this] { moveClick(false); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { okClick(); }); });
    // reject() ends in the overridden done(), so Cancel, like Esc, can still ask about unsaved
    // changes.
    connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });

    if (TfmManager* manager = mmWallpaperManager())
        manager->loadPosition(QLatin1String(kMmWallpaperFormName), this, true);
}

TfmMmWallpaper::~TfmMmWallpaper() = default;

// Loads once, even if the dialog is hidden and shown again. The short timer lets showEvent()
// return before the server requests start, and with this as its context it does not fire after the
// dialog is destroyed.
void TfmMmWallpaper::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(10, this, [this] {
        try {
            loadList();
        } catch (const Error& e) {
            ShowWarning(e.message());
            // Calls the base version on purpose: after a failed load there is no list worth asking
            // about.
            QDialog::done(QDialog::Rejected);
        }
    });
}

// Valid only after loadList() has filled m_info.
QString TfmMmWallpaper::serverFolder() const
{
    return JoinServerPath(m_info, {m_info.dataFolder, QStringLiteral("MmWallpaper")});
}

QString TfmMmWallpaper::serverPath(const QString& name) const
{
    return JoinServerPath(m_info, {serverFolder(), name});
}

// mkpath() also succeeds for a folder that already exists, so this can run before each open or
// paste.
QString TfmMmWallpaper::tempFolder() const
{
    const QString folder = TempFolder.isEmpty() ? GetUserDataDir() + QStringLiteral("/Temp") : TempFolder;
    QDir().mkpath(folder);
    return folder;
}

// getAppServerInfo() must come first, because serverFolder() is built from m_info. The ticks are
// taken from m_selection again, so a second call drops those not yet applied. m_loaded is set
// last: a first load that fails leaves it false, and done() then asks nothing.
void TfmMmWallpaper::loadList()
{
    TSystemRequests requests(m_connection);
    requests.getAppServerInfo(m_info, 30);
    m_sizes.clear();
    QStringList listed;
    for (const auto& [name, size] : WallpaperListing(requests.getFileList(serverFolder(), QStringLiteral("*.*"), 30))) {
        m_sizes[name.toLower()] = size;
        listed << name;
    }
    edFiles->clear();
    for (const TWallpaperEntry& entry : WallpaperListOrder(m_selection, listed)) {
        auto* item = new QListWidgetItem(entry.name, edFiles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
    }
    m_loaded = true;
}

QList<TWallpaperEntry> TfmMmWallpaper::entries() const
{
    QList<TWallpaperEntry> out;
    for (int i = 0; i < edFiles->count(); ++i)
        out.append({edFiles->item(i)->text(), edFiles->item(i)->checkState() == Qt::Checked});
    return out;
}

// Ends with a line break unless nothing is ticked: ticks on a and c give "a\nc\n".
// selectionChanged() builds the same form from the profile's list, so the two texts can be
// compared directly.
QString TfmMmWallpaper::getCheckedText() const
{
    QStringList names;
    for (const TWallpaperEntry& entry : entries())
        if (entry.checked)
            names << entry.name;
    return names.isEmpty() ? QString() : names.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Writes into the caller's own list. SkipEmptyParts removes the empty part after the final line
// break.
void TfmMmWallpaper::applySelection()
{
    m_selection = getCheckedText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Order counts, so moving a ticked line is a change. A profile name that the server no longer
// holds is missing from the list widget, so it makes the texts differ before the user has touched
// anything.
bool TfmMmWallpaper::selectionChanged() const
{
    return getCheckedText() != (m_selection.isEmpty() ? QString() : m_selection.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// m_sizes is filled by loadList() alone, so a file added since then also gives 0.
qint64 TfmMmWallpaper::getServerFileSize(const QString& name) const
{
    const auto it = m_sizes.find(name.toLower());
    return it == m_sizes.end() ? 0 : it->second;
}

QString TfmMmWallpaper::selectedName() const
{
    const QListWidgetItem* item = edFiles->currentItem();
    return item ? item->text() : QString();
}

// A blank, non-numeric or negative constant counts as 0, so numbering starts at 1. With "41"
// stored it writes "42" and returns "042".
QString TfmMmWallpaper::takeNumber()
{
    TSystemRequests requests(m_connection);
    bool ok = false;
    qint64 last = requests.getConst(kMmWallpaperSetting, 30).trimmed().toLongLong(&ok);
    if (!ok || last < 0)
        last = 0;
    const qint64 number = last + 1;
    requests.setConst(kMmWallpaperSetting, QString::number(number), 30);
    return WallpaperNumberText(number);
}

// The line goes to the end, ticked, so adding a file also counts as a change of the profile's
// list.
void TfmMmWallpaper::appendTicked(const QString& reply)
{
    auto* item = new QListWidgetItem(mmWallpaperNamePart(reply), edFiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    edFiles->setCurrentItem(item);
}

bool TfmMmWallpaper::addClick()
{
    QString local;
    if (ChooseAddFile)
        local = ChooseAddFile();
    else
        local = QFileDialog::getOpenFileName(
            this, Translate(QStringLiteral("Добавить изображение или видеоролик")), QString(),
            Translate(QStringLiteral("Изображения (*.tiff *.tif *.gif *.png *.jpeg *.jpg *.bmp);;"
                                     "Видеоролики (*.avi *.mp4 *.m4v *.mov *.mpg *.mpeg *.wmv);;"
                                     "Все файлы (*)")));
    if (local.isEmpty())
        return false;
    const QString own = QFileInfo(local).fileName();
    CheckWallpaperLocalName(own);
    if (!QFileInfo(local).isFile())
        throw Error(TranslateFmt(QStringLiteral("Файл \"%\" не найден."), {local}));
    // Taken after the checks above, so a cancelled choice, a refused name or a missing file uses
    // up no number. Number 042 and menu.png give "042. menu.png".
    const QString number = takeNumber();
    appendTicked(TfmFileProgress::upload(m_connection, local, serverPath(number + QStringLiteral(". ") + own), true, this));
    return true;
}

// A file on the clipboard is uploaded under its own name behind the number. A bare picture is
// first written as a BMP into the temp folder and uploaded from there.
bool TfmMmWallpaper::pasteClick()
{
    QImage picture;
    QString file;
    if (!PastePictureFromClipboard(picture, file))
        return false;
    if (!file.isEmpty()) {
        const QString own = QFileInfo(file).fileName();
        CheckWallpaperLocalName(own);
        const QString number = takeNumber();
        appendTicked(TFileTransfer(m_connection).uploadFile(file, serverPath(number + QStringLiteral(". ") + own), 30,
                                                            nullptr, true));
        return true;
    }
    const QString number = takeNumber();
    const QString folder = tempFolder();
    const QString name = WallpaperBitmapName(folder, number);
    const QString temp = QDir(folder).filePath(name);
    if (!picture.save(temp, "BMP"))
        throw Error(TranslateFmt(QStringLiteral("Не удается записать файл \"%\"."), {temp}));
    // The copy is ours alone: it goes whether the upload succeeds or not, the
    // clipboard still holds the picture for another try.
    struct TRemove {
        QString path;
        ~TRemove() { QFile::remove(path); }
    } remove{temp};
    appendTicked(TFileTransfer(m_connection).uploadFile(temp, serverPath(name), 30, nullptr, true));
    return true;
}

bool TfmMmWallpaper::deleteClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return false;
    if (!AskYesNoFmt(QStringLiteral("Удалить файл \"%\"?"), {name}))
        return false;
    // The server goes first: if it raises, the line stays in the list. The deletion is not undone
    // by Cancel, while the profile's list still changes only on OK or Yes.
    TSystemRequests(m_connection).deleteServerFile(serverPath(name), 30);
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete edFiles->takeItem(edFiles->currentRow());
    return true;
}

QString TfmMmWallpaper::openClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return QString();
    const QString local = QDir(tempFolder()).filePath(mmWallpaperNamePart(name));
    const QString written =
        TfmFileProgress::download(m_connection, serverPath(name), local, true, getServerFileSize(name), this);
    // Opens the path that download() returned, not the one asked for.
    if (OpenWithShell)
        OpenWithShell(written);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(written));
    return written;
}

bool TfmMmWallpaper::downloadClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return false;
    const QString target =
        ChooseSaveFile ? ChooseSaveFile(name)
                       : QFileDialog::getSaveFileName(this, Translate(QStringLiteral("Скачать файл")),
                                                      QDir(GetPersonalDir()).filePath(mmWallpaperNamePart(name)));
    if (target.isEmpty())
        return false;
    TfmFileProgress::download(m_connection, serverPath(name), target, false, getServerFileSize(name), this);
    return true;
}

// The target index also holds after the removal: moving a down in [a, b, c] leaves [b, c], and
// inserting at 1 gives [b, a, c]. Without a current line row is -1 and nothing happens, even for a
// move down.
void TfmMmWallpaper::moveClick(bool up)
{
    const int row = edFiles->currentRow();
    const int to = up ? row - 1 : row + 1;
    if (row < 0 || to < 0 || to >= edFiles->count())
        return;
    QListWidgetItem* item = edFiles->takeItem(row);
    edFiles->insertItem(to, item);
    edFiles->setCurrentRow(to);
}

// Accepted tells the caller that its list was rewritten, so OK without a change ends as Rejected.
// The base done() is called because the choice is already made and must not be asked about.
void TfmMmWallpaper::okClick()
{
    if (selectionChanged()) {
        applySelection();
        QDialog::done(QDialog::Accepted);
    } else {
        QDialog::done(QDialog::Rejected);
    }
}

// Cancel, Esc and closing the window come here. m_loaded matters because before the load the list
// widget is empty: it would look like a change, and a Yes would clear the profile's list.
void TfmMmWallpaper::done(int result)
{
    if (result != QDialog::Accepted && m_loaded && selectionChanged()) {
        const int answer = AskYesNoCancel(QStringLiteral("Сохранить изменения?"));
        // Returning without the base call keeps the dialog open.
        if (answer == idCancel)
            return;
        if (answer == idYes) {
            applySelection();
            result = QDialog::Accepted;
        }
    }
    if (TfmManager* manager = mmWallpaperManager())
        manager->savePosition(QLatin1String(kMmWallpaperFormName), this);
    QDialog::done(result);
}

} // namespace zx

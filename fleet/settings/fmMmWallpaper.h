#pragma once

#include "core/connection/AppServerInfo.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QAction;
class QListWidget;
class QPushButton;
class QToolBar;

namespace zx {

class TJClient;

// A wallpaper file of the dialog's list: its name and whether the profile shows it.
struct TWallpaperEntry {
    QString name;
    bool checked = false;
    bool operator==(const TWallpaperEntry&) const = default;
};

// The list as the dialog first shows it: the profile's names the server
// holds, ticked, in the profile's order; then the other listed names,
// alphabetically without regard to case, unticked. Names the server no
// longer holds are dropped.
QList<TWallpaperEntry> WallpaperListOrder(const QStringList& selection, const QStringList& listed);

// The running number of a new file with at least three digits: 7 -> "007".
QString WallpaperNumberText(qint64 number);

// The names and sizes of a folder listing's answer; zx::Error for a
// malformed answer.
std::map<QString, qint64> WallpaperListing(const QString& xml);

// Refuses, before any number is taken, a local name that would not reach
// the profile intact: a line break splits the profile's list, "\" is the
// server's separator, and a character outside Windows-1251 changes on the wire.
void CheckWallpaperLocalName(const QString& fileName);

// The free name for a pasted picture numbered number in folder:
// "N. image.bmp", else "N. image_k.bmp" with the first free k from 1.
QString WallpaperBitmapName(const QString& folder, const QString& number);

// The micro-market screens' pictures and videos on the server, and which of
// them, in which order, a settings profile shows. Server changes (adding,
// pasting, deleting) take effect at once; the profile's list only on OK.
class TfmMmWallpaper : public QDialog {
    Q_OBJECT
public:
    // selection: the profile's list, edited in place on OK.
    TfmMmWallpaper(TJClient& connection, QStringList& selection, QWidget* parent = nullptr);
    ~TfmMmWallpaper() override;

    // Reads the server's folder and fills the list; raises zx::Error.
    void loadList();
    bool loaded() const { return m_loaded; }

    // The ticked names in list order, one per line.
    QString getCheckedText() const;
    // The profile's list becomes the ticked names.
    void applySelection();
    // The listed size of a name, compared without regard to case; 0 when absent.
    qint64 getServerFileSize(const QString& name) const;
    // The ticked names differ from the profile's list.
    bool selectionChanged() const;
    // The list as shown.
    QList<TWallpaperEntry> entries() const;
    QString serverFolder() const;

    // ---- The commands; they raise zx::Error and leave the list as it was on failure.
    // False when nothing was chosen or pasted.
    bool addClick();
    bool pasteClick();
    bool deleteClick();
    // The local file opened; empty without a selected line.
    QString openClick();
    bool downloadClick();
    void moveClick(bool up);
    void okClick();

    // ---- Seams, each with the program's behaviour by default.
    std::function<QString()> ChooseAddFile;                        // empty: cancelled
    std::function<QString(const QString& proposed)> ChooseSaveFile; // empty: cancelled
    std::function<void(const QString& path)> OpenWithShell;
    // Where opened and pasted files wait: <per-user folder>/Temp by default.
    QString TempFolder;

    QToolBar* toolBar = nullptr;
    QAction* mnAdd = nullptr;
    QAction* mnPaste = nullptr;
    QAction* mnDelete = nullptr;
    QAction* mnOpen = nullptr;
    QAction* mnDownload = nullptr;
    QAction* mnUp = nullptr;
    QAction* mnDown = nullptr;
    QListWidget* edFiles = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The next number from setting 1037, written back before the upload; a
    // number once taken is never given back.
    QString takeNumber();
    QString serverPath(const QString& name) const;
    QString tempFolder() const;
    void appendTicked(const QString& reply);
    QString selectedName() const;

    TJClient& m_connection;
    QStringList& m_selection;
    TAppServerInfo m_info;
    std::map<QString, qint64> m_sizes; // by name in lower case
    bool m_loaded = false;
    bool m_started = false;
};

} // namespace zx

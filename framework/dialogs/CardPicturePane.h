#pragma once

#include "framework/base/FmInterface.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;

namespace zx {

class TFmInterface;
class TJClient;
class TJTable;

// Picture files larger than this are refused: the message says 500 KB,
// counted as 500 x 1,024 bytes.
constexpr qint64 kPictureFileLimit = 512000;
// Raises "Размер файла не должен превышать 500 КБ." above the limit.
void CheckPictureFileSize(const QString& fileName);
// The name a picture loaded from a file gets: the file name without path
// and extension.
QString PictureNameFromFile(const QString& fileName);

// The picture pane of a card whose record refers to the picture dictionary
// (tbPicture): shows the record's picture from the picture cache, lets the
// user choose one from the dictionary or load a file into it, and moves to
// the card's left or right edge. The card places the pane (and its
// splitter) by side(), and shows it while mnPicture is down.
class TCardPicturePane : public QWidget {
    Q_OBJECT
public:
    TCardPicturePane(QWidget* parent, TJClient* connection);

    // ---- What the card sets (its setPictureFields).
    TJTable* table = nullptr;
    QString pictureIdField;
    QString pictureVersionField;
    QString pictureNameField;
    QPointer<TFmInterface> pictureFmInterface;
    bool pictureReadOnly = false;

    // ---- Seams, the program's by default.
    // The cached picture of an id at a least version (0: any); the picture
    // cache of the application by default.
    std::function<QImage(int id, int version)> PictureSource;
    std::function<QString()> ChoosePictureFile;

    // The check command that shows and hides the pane.
    QAction* mnPicture = nullptr;
    QMenu* pmPicture = nullptr;
    QAction* mnLoadFromCatalog = nullptr;
    QAction* mnLoadFromFile = nullptr;
    QAction* mnAlignLeft = nullptr;
    QAction* mnAlignRight = nullptr;
    QAction* mnHide = nullptr;
    QLabel* Image = nullptr;

    // The picture shown; null when there is none.
    QImage picture() const { return m_image; }

    bool leftAligned() const { return m_left; }
    void setLeftAligned(bool left);
    // The menu items shown for the pane's state.
    void updateMenu();

    // Shows the picture of the record (each load, each picture change).
    void loadPicture();
    // "Загрузить из каталога...": the dictionary's chooser.
    void loadFromCatalog();
    // "Загрузить из файла...": the file becomes a new picture of the
    // dictionary; returns its id (0 when cancelled).
    qint64 loadFromFile(const QString& fileName = QString());

    // Width, side and visibility in the interface's settings.
    void loadSettings(TFmInterface* fi);
    void saveSettings(TFmInterface* fi) const;

signals:
    // The card re-lays the pane and its splitter.
    void placementChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void editRecord();

    TJClient* m_connection;
    bool m_left = false;
    QImage m_image;
};

} // namespace zx

/*
 * Shows the picture that belongs to the current record and lets the user replace it, hide it or
 * choose its side. The pane finds the picture through the id and version fields of table, whose
 * names are set from outside, and loadPicture turns them into an image. Both ways of loading
 * change those fields first and then call loadPicture, so the display follows the record. The
 * checkable mnPicture action holds whether the pane is shown, and placementChanged tells the
 * surroundings about a change of side or visibility. Width, side and visibility are kept through
 * loadSettings and saveSettings.
 */
#include "framework/dialogs/CardPicturePane.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/PictureLoader.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Translate.h"
#include "framework/base/CardContext.h"
#include "framework/base/FmInterface.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zx {

// A file of exactly kPictureFileLimit bytes still passes; anything larger throws.
void CheckPictureFileSize(const QString& fileName)
{
    if (GetFileSize64(fileName) > kPictureFileLimit)
        throw Error(Translate(QStringLiteral("Размер файла не должен превышать 500 КБ.")));
}

// Drops the folder and the last extension only: "photo.old.png" becomes "photo.old".
QString PictureNameFromFile(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

namespace {

QString choosePicture(QWidget* parent)
{
    QStringList patterns;
    // The patterns come from the formats Qt can read at run time, so the filter follows the
    // installed image plugins.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        Translate(QStringLiteral("Изображения")) + QStringLiteral(" (") +
                                            patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
}

// A label that keeps its picture whole and centred as it is resized.
class TPictureLabel : public QLabel {
public:
    explicit TPictureLabel(QWidget* parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        // An explicit minimum replaces the hint QLabel derives from its pixmap; otherwise the
        // layout could not shrink the pane below the picture last drawn.
        setMinimumSize(40, 40);
    }
    void setImage(const QImage& image)
    {
        m_image = image;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        rescale();
    }

private:
    // Scales from the kept original each time, so repeated resizing does not add up losses. A
    // 400x200 image in a 100x100 label is drawn at 100x50.
    void rescale()
    {
        if (m_image.isNull()) {
            setPixmap(QPixmap());
            return;
        }
        setPixmap(QPixmap::fromImage(m_image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage m_image;
};

} // namespace

TCardPicturePane::TCardPicturePane(QWidget* parent, TJClient* connection) : QWidget(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("pnImage"));
    Image = new TPictureLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    // The pane takes the picture's mouse-up itself.
    Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image);

    mnPicture = new QAction(Translate(QStringLiteral("Изображение")), this);
    mnPicture->setObjectName(QStringLiteral("mnPicture"));
    mnPicture->setCheckable(true);
    // Visibility is changed through this action, also by mnHide, so its check mark and the pane
    // agree.
    connect(mnPicture, &QAction::toggled, this, [this](bool down) {
        setVisible(down);
        emit placementChanged();
    });

    pmPicture = new QMenu(this);
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = pmPicture->addAction(Translate(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnLoadFromCatalog = item("mnLoadFromCatalog", QStringLiteral("Загрузить из каталога..."));
    mnLoadFromFile = item("mnLoadFromFile", QStringLiteral("Загрузить из файла..."));
    mnAlignLeft = item("mnAlignLeft", QStringLiteral("Зафиксировать слева"));
    mnAlignRight = item("mnAlignRight", QStringLiteral("Зафиксировать справа"));
    mnHide = item("mnHide", QStringLiteral("Скрыть"));
    connect(mnLoadFromCatalog, &QAction::triggered, this, [this] { Guarded([this] { loadFromCatalog(); }); });
    connect(mnLoadFromFile, &QAction::triggered, this, [this] { Guarded([this] { loadFromFile(); }); });
    connect(mnAlignLeft, &QAction::triggered, this, [this] { setLeftAligned(true); });
    connect(mnAlignRight, &QAction::triggered, this, [this] { setLeftAligned(false); });
    connect(mnHide, &QAction::triggered, this, [this] { mnPicture->setChecked(false); });
    // Matches the unchecked start of mnPicture. Its toggled signal fires only on a change, so the
    // first setChecked(true) is what shows the pane.
    setVisible(false);
    updateMenu();
}

// Only records the side; moving the pane is left to whoever receives placementChanged.
void TCardPicturePane::setLeftAligned(bool left)
{
    m_left = left;
    updateMenu();
    emit placementChanged();
}

// Offers just the side the pane is not on. Loading needs a writable picture, a name field and a
// catalog interface, and applies to both load items alike.
void TCardPicturePane::updateMenu()
{
    mnAlignLeft->setVisible(!m_left);
    mnAlignRight->setVisible(m_left);
    const bool canLoad = !pictureReadOnly && !pictureNameField.isEmpty() && pictureFmInterface;
    mnLoadFromCatalog->setVisible(canLoad);
    mnLoadFromFile->setVisible(canLoad);
}

void TCardPicturePane::mouseReleaseEvent(QMouseEvent* event)
{
    // Recomputed before each popup, so changes to the read-only flag or field names since the last
    // call are respected.
    updateMenu();
    pmPicture->popup(event->globalPosition().toPoint());
    event->accept();
}

// Starts from a null image, so a closed or empty table, a missing or null id, or an id of 0 clears
// the pane instead of leaving the previous record's picture.
void TCardPicturePane::loadPicture()
{
    QImage image;
    if (table && table->active() && !table->isEmpty()) {
        const TField* idField = table->findField(pictureIdField);
        const TField* versionField = pictureVersionField.isEmpty() ? nullptr : table->findField(pictureVersionField);
        const int id = idField && !idField->isNull() ? idField->asInteger() : 0;
        // A missing or null version counts as 0.
        const int version = versionField && !versionField->isNull() ? versionField->asInteger() : 0;
        if (id > 0) {
            if (PictureSource) {
                image = PictureSource(id, version);
            } else if (TPictureCache* cache = TCardContext::pictureCache()) {
                image = DecodeCachedPicture(cache->getPicture(id, version));
            }
        }
    }
    m_image = image;
    // The cast holds because the constructor creates Image as a TPictureLabel.
    static_cast<TPictureLabel*>(Image)->setImage(image);
}

// Makes the table ready for setValue: an edit in progress is left alone, an empty table gets a new
// row. Callers check beforehand that table is not null.
void TCardPicturePane::editRecord()
{
    if (!table->isEditing()) {
        if (table->isEmpty())
            table->append();
        else
            table->edit();
    }
}

void TCardPicturePane::loadFromCatalog()
{
    if (!table || !pictureFmInterface || pictureNameField.isEmpty())
        return;
    pictureFmInterface->showModalDialog(table, pictureNameField, QStringLiteral("Изображение"), pictureFmInterface,
                                        QStringLiteral("id"), QStringLiteral("name"), QString(), QString(),
                                        parentWidget());
    // The version is written only while the table is being edited, since setting a field needs
    // that state.
    if (table->isEditing() && !pictureVersionField.isEmpty())
        if (TField* version = table->findField(pictureVersionField))
            version->setValue(TJValue(0));
    loadPicture();
}

// Returns the id of the new tbPicture row, or 0 when there is no table or no file was chosen. A
// given name comes before the ChoosePictureFile hook, and that before the file dialog.
qint64 TCardPicturePane::loadFromFile(const QString& given)
{
    if (!table)
        return 0;
    const QString fileName = !given.isEmpty() ? given : ChoosePictureFile ? ChoosePictureFile() : choosePicture(this);
    if (fileName.isEmpty())
        return 0;
    CheckPictureFileSize(fileName);
    const QString name = PictureNameFromFile(fileName);
    // The picture is inserted before the record is touched, so a failed request leaves the card's
    // fields as they were.
    const qint64 id = TSystemRequests(*m_connection)
                          .insertRec(QStringLiteral("tbPicture"), QStringLiteral("id,name,img"),
                                     {TJValue(name), TJValue::fromBytes(LoadStringFromFile(fileName))}, 30);
    editRecord();
    // The id field is required, hence fieldByName; name and version are optional and are skipped
    // when absent. The edit is not posted here, so the card's own saving completes it.
    table->fieldByName(pictureIdField)->setValue(TJValue(id));
    if (!pictureNameField.isEmpty())
        if (TField* f = table->findField(pictureNameField))
            f->setValue(TJValue(name));
    if (!pictureVersionField.isEmpty())
        if (TField* f = table->findField(pictureVersionField))
            f->setValue(TJValue(0));
    loadPicture();
    return id;
}

void TCardPicturePane::loadSettings(TFmInterface* fi)
{
    if (!fi)
        return;
    const int width = fi->getValue(QStringLiteral("pnImage.Width"), 200).toInt();
    // Keeps a stored width usable: 5 becomes 40 and 5000 becomes 2000, while a missing value gives
    // 200.
    resize(std::clamp(width, 40, 2000), height());
    setMinimumWidth(40);
    // Any value other than "alLeft" means right.
    m_left = fi->getValue(QStringLiteral("pnImage.Align"), QStringLiteral("alRight")).toString() ==
             QLatin1String("alLeft");
    updateMenu();
    // Shown unless the user hid it.
    mnPicture->setChecked(fi->getValue(QStringLiteral("mnPicture.Down"), true).toBool());
    // setChecked emits nothing when the state stays the same, so the signal is sent here to make
    // the restored width and side known in that case too.
    emit placementChanged();
}

void TCardPicturePane::saveSettings(TFmInterface* fi) const
{
    if (!fi)
        return;
    fi->putValue(QStringLiteral("pnImage.Width"), width());
    fi->putValue(QStringLiteral("pnImage.Align"), m_left ? QStringLiteral("alLeft") : QStringLiteral("alRight"));
    // The action's state is saved, not isVisible(), which is also false whenever the window around
    // the pane is hidden.
    fi->putValue(QStringLiteral("mnPicture.Down"), mnPicture->isChecked());
}

} // namespace zx

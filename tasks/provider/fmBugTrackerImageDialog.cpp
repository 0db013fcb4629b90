/*
 * Takes a picture from the clipboard and asks for the name under which it will be attached.
 * PictureFromClipboard() yields the image for showing together with the bytes and extension for
 * storing, or raises an error with the reason. AskPastedPictureName() then shows the image in a
 * modal dialog with a proposed name and returns the name or nothing. The two steps share no state:
 * the caller passes the image from one to the other and keeps the bytes itself.
 */
#include "tasks/provider/fmBugTrackerImageDialog.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "tasks/provider/BugTrackerRules.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace zx {

namespace {

// Puts the reason in the brackets of one common message. It never returns, so the checks below
// need no return of their own after calling it.
[[noreturn]] void clipboardFailure(const QString& why)
{
    throw Error(Translate(QStringLiteral("Не удалось получить изображение из буфера обмена (")) + why +
                QStringLiteral(")."));
}

} // namespace

TPastedPicture PictureFromClipboard(const QMimeData* data, qint64 maxBytes)
{
    if (!data)
        clipboardFailure(Translate(QStringLiteral("буфер обмена пуст")));
    // Files come before a bitmap, because a copied file can be attached byte for byte, while a
    // bitmap has to be encoded anew. A list that holds only links to other places falls through to
    // the bitmap test.
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            // The first file of the list is the picture; the others are not looked at.
            const QString path = url.toLocalFile();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                clipboardFailure(TranslateFmt(QStringLiteral("файл \"%\" не открывается"), {path}));
            if (file.size() > maxBytes)
                clipboardFailure(Translate(QStringLiteral("файл слишком велик")));
            TPastedPicture picture;
            // The size was checked above, but the file may grow before it is read; the limit here
            // keeps the read bounded. One byte beyond maxBytes is enough for a later size check to
            // see the excess.
            picture.bytes = file.read(maxBytes + 1);
            QBuffer buffer(&picture.bytes);
            buffer.open(QIODevice::ReadOnly);
            // The image is decoded from the bytes just read, not from the file again, so what is
            // checked and shown is exactly what will be attached.
            QImageReader reader(&buffer);
            picture.image = reader.read();
            if (picture.image.isNull())
                clipboardFailure(TranslateFmt(QStringLiteral("файл \"%\" не является изображением"), {path}));
            // Taken from the name, not from the detected format: "photo.PNG" gives "PNG", and a
            // name without a dot gives an empty extension.
            picture.ext = QFileInfo(path).suffix();
            return picture;
        }
    }
    if (!data->hasImage())
        clipboardFailure(Translate(QStringLiteral("в буфере нет изображения")));
    TPastedPicture picture;
    picture.image = qvariant_cast<QImage>(data->imageData());
    // The clipboard may announce an image that does not convert to a QImage, so the result is
    // tested as well as the announcement.
    if (picture.image.isNull())
        clipboardFailure(Translate(QStringLiteral("в буфере нет изображения")));
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::WriteOnly);
    // Only the bytes are JPEG. picture.image stays the bitmap as it was taken, so the dialog shows
    // it without compression losses.
    if (!picture.image.save(&buffer, "JPEG", 90))
        clipboardFailure(Translate(QStringLiteral("изображение не сохраняется в JPEG")));
    picture.ext = QStringLiteral("jpg");
    return picture;
}

TfmBugTrackerImageDialog::TfmBugTrackerImageDialog(const QImage& image, const QString& name, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmBugTrackerImageDialog"));
    setWindowTitle(QStringLiteral("Прикрепление изображения"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    m_picture = new QLabel(scroll);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap::fromImage(image));
    scroll->setWidget(m_picture);
    // The label grows with the scroll area, which keeps a small picture centred; one larger than
    // the view keeps its own size and is scrolled.
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    auto* form = new QFormLayout;
    m_edName = new QLineEdit(name, this);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(kMaxNameLength);
    form->addRow(QStringLiteral("Имя файла:"), m_edName);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmBugTrackerImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the name is OK.
    connect(m_edName, &QLineEdit::returnPressed, this, &TfmBugTrackerImageDialog::accept);
    layout->addWidget(buttons);
    m_edName->selectAll();
    m_edName->setFocus();
    TranslateComponent(this);
}

QString TfmBugTrackerImageDialog::fileName() const
{
    return m_edName->text().trimmed();
}

// Both the OK button and Enter in the name field come through here, so one check covers them. On a
// blank name, "   " included, the dialog stays open with the cursor back in the field.
void TfmBugTrackerImageDialog::accept()
{
    if (fileName().isEmpty()) {
        ShowWarning(QStringLiteral("Укажите имя файла."));
        m_edName->setFocus();
        return;
    }
    QDialog::accept();
}

std::function<int(TfmBugTrackerImageDialog&)>& TfmBugTrackerImageDialog::execDialog()
{
    // The function is kept in one static and handed out by reference, so assigning to it changes
    // how the dialog is run for every later call, until it is assigned again.
    static std::function<int(TfmBugTrackerImageDialog&)> run = [](TfmBugTrackerImageDialog& d) { return d.exec(); };
    return run;
}

std::optional<QString> AskPastedPictureName(QWidget* parent, const QImage& image, int attachmentCount)
{
    TfmBugTrackerImageDialog dialog(image, BugTrackerPastedImageName(attachmentCount), parent);
    // An empty optional means the dialog was given up, which the caller can tell apart from a
    // name.
    if (TfmBugTrackerImageDialog::execDialog()(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.fileName();
}

} // namespace zx

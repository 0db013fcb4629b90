#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMimeData;

namespace zx {

// A picture taken from the clipboard for a support message: its bytes as
// they will be attached and their extension.
struct TPastedPicture {
    QImage image;
    QByteArray bytes;
    QString ext;
};

// What "Вставить картинку" takes: the first file of a copied file list as it
// is (its extension kept), else the bitmap as JPEG at quality 90. Raises
// "Не удалось получить изображение из буфера обмена (…)." when there is
// neither, or the file is no picture or larger than maxBytes.
TPastedPicture PictureFromClipboard(const QMimeData* data, qint64 maxBytes);

// "Прикрепление изображения": the picture and the name it is attached under.
class TfmBugTrackerImageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 250;

    TfmBugTrackerImageDialog(const QImage& image, const QString& name, QWidget* parent = nullptr);

    QLineEdit* edName() const { return m_edName; }
    // The trimmed name.
    QString fileName() const;
    // OK: refused with "Укажите имя файла." while the name is blank.
    void accept() override;

    // How the dialog is run; tests answer it.
    static std::function<int(TfmBugTrackerImageDialog&)>& execDialog();

private:
    QLabel* m_picture = nullptr;
    QLineEdit* m_edName = nullptr;
};

// Runs the dialog over the picture; the name chosen, nothing on Cancel.
std::optional<QString> AskPastedPictureName(QWidget* parent, const QImage& image, int attachmentCount);

} // namespace zx

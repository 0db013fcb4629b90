#pragma once

#include <QDialog>

class QTextBrowser;

namespace zx {

// "Лицензионное соглашение": the agreement's rich text, read-only, over the
// whole screen.
class TfmLicenseAgreement : public QDialog {
    Q_OBJECT
public:
    explicit TfmLicenseAgreement(QWidget* parent = nullptr);

    // Raises the file's error when it cannot be read.
    void loadFromFile(const QString& path);

    QTextBrowser* reText = nullptr;
};

} // namespace zx

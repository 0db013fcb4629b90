#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

class QProgressBar;
class QPushButton;

namespace zx {

// "Загрузка обновления": fetches the program update once it shows, with a
// progress bar and "Отмена". Always ends with OK; errorText tells whether it
// worked (empty) or why not.
class TfmSoftwareUpdate : public QDialog {
    Q_OBJECT
public:
    using TFetch = std::function<void(const QString& target, const std::function<bool(int)>& onProgress)>;

    TfmSoftwareUpdate(const QString& target, TFetch fetch, QWidget* parent = nullptr);

    QString target;
    QString errorText;
    bool cancelled = false;

    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* btCancel() const { return m_btCancel; }

    // The download's progress; false once the user cancelled.
    bool onProgress(int percent);
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void timerTimer();

    TFetch m_fetch;
    QTimer m_timer;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_btCancel = nullptr;
};

} // namespace zx

#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>

class QProgressBar;
class QPushButton;

namespace zx {

class TJClient;

// One file moved to or from the server with a progress bar and a cancel
// button. The transfer runs on a worker thread over a copy of the main
// connection, so the main connection stays free for the requests the windows
// behind the dialog keep making; the worker hands its progress to the dialog
// through the event queue and looks at the cancel flag after every piece.
class TfmFileProgress : public QDialog {
    Q_OBJECT
public:
    // The server's reply (the stored file's path). Raises zx::Error with the
    // server's message, or "Операция отменена пользователем." when cancelled.
    static QString upload(const TJClient& connection, const QString& localPath, const QString& serverPath, bool flag,
                          QWidget* parent = nullptr);
    // The local path actually written: with flag set an existing file is
    // kept and the next free "_k" name written instead. A cancelled or failed
    // download leaves nothing behind.
    static QString download(const TJClient& connection, const QString& serverPath, const QString& localPath,
                            bool flag, qint64 expectedSize, QWidget* parent = nullptr);

    // Whole per cent of expected, within 0..100; 0 while the size is unknown.
    static int percentOf(qint64 done, qint64 expected);

    // Shows the bytes done; the user-interface thread only.
    void progress(qint64 bytes);
    // Only raises the flag: the worker stops at its next piece.
    void cancelClick();
    bool cancelled() const { return m_cancel.load(); }

    QProgressBar* pbProgress = nullptr;
    QPushButton* btCancel = nullptr;

    // For tests: runs on the worker thread after each piece, before the
    // cancel flag is looked at.
    using TWorkerStep = std::function<void(TfmFileProgress& dialog, qint64 bytes)>;
    static TWorkerStep setWorkerStep(TWorkerStep step);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit TfmFileProgress(QWidget* parent);
    // Runs the transfer on a worker and shows the dialog until it ends.
    QString run(const TJClient& connection, const std::function<QString(TJClient&, const std::function<void(qint64)>&)>& work);
    // The worker's callback: hands the progress over and stops on the flag.
    void workerProgress(qint64 bytes);

    qint64 m_expectedSize = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_postedPercent{-1};
    bool m_finished = false;
    QString m_result;
    QString m_error;
};

} // namespace zx

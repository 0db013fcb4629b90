#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace zx {

class TJClient;
class TWorkerThread;
class TXmlElement;

// Keeps the local help equal in size to the copy in the server's "zx" folder
// and refreshes the main connection's schema on the way. Runs once; the main
// window makes a new one to check again.
class THelpUpdateThread {
public:
    // Each runs on the interface thread (ui's), in a synchronised step.
    struct THooks {
        // The schema as the server sent it, parsed here; errors are ignored.
        std::function<void(const TXmlElement& schema)> loadSchema;
        // A download starts: the panel shows, its bar goes up to max.
        std::function<void(qint64 max)> showPanel;
        // The download is in place.
        std::function<void()> hidePanel;
        // The download failed; the panel stays with the message.
        std::function<void(const QString& message)> showError;
        // The help now lives in folder, unpacked from helpFile.
        std::function<void(const QString& helpFile, const QString& folder)> helpInstalled;
    };

    // connection: the main one, whose settings are copied here; helpFile: the
    // local archive ("<user folder>/zx_ru.zip"), whose name is also the one
    // looked for on the server. Starts at once.
    THelpUpdateThread(const TJClient* connection, QObject* ui, const QString& helpFile, THooks hooks);
    ~THelpUpdateThread();
    THelpUpdateThread(const THelpUpdateThread&) = delete;
    THelpUpdateThread& operator=(const THelpUpdateThread&) = delete;

    void terminate();
    bool terminated() const { return m_stop.load(); }
    bool finished() const;
    void waitFor();

    // Read by the panel's timer while the worker writes them.
    std::atomic<qint64> remoteSize{0};
    std::atomic<qint64> received{0};
    // Only once finished.
    QString helpFile() const;
    QString errorText() const;

private:
    void execute(TWorkerThread& worker);
    bool sync(const std::function<void()>& fn);

    QObject* m_ui;
    THooks m_hooks;
    // Told to end (the panel's cancel, the window's closing).
    std::atomic<bool> m_stop{false};
    // The owner waits for the worker: hand-overs not yet begun are dropped.
    std::atomic<bool> m_joining{false};
    mutable std::mutex m_lock;
    QString m_helpFile;
    QString m_errorText;
    std::unique_ptr<TWorkerThread> m_worker; // last: stopped before the rest goes
};

} // namespace zx

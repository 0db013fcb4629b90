#pragma once

#include "tasks/provider/PromotionsRules.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QNetworkAccessManager;
class QTextBrowser;

namespace zx {

class TFmInterface;

// "Акции и специальные предложения": the vendor's current promotions page,
// opened through fiAdvertising. The page and its pictures are fetched here
// under caps of size and time; the browser itself reads nothing and follows
// no link: a click goes outside the program or nowhere.
class TfmAdvertising : public QWidget {
    Q_OBJECT
public:
    static constexpr char kFormClass[] = "TfmAdvertising";

    explicit TfmAdvertising(TFmInterface* fi, QWidget* parent = nullptr);
    ~TfmAdvertising() override;

    static void registerFormClass();
    static void unregisterFormClass();

    QTextBrowser* browser() const;
    QCheckBox* cbAutoShow() const { return m_cbAutoShow; }

    // The address of "version.txt"; the pages lie beside it. The main
    // window's setting by default.
    QString versionUrl;
    // Caps of one fetch; a picture over its cap is left out of the page.
    int fetchTimeoutMs = 5000;
    qint64 maxVersionBytes = 4096;
    qint64 maxPageBytes = qint64(1) << 20;
    qint64 maxPictureBytes = qint64(2) << 20;
    int maxPictures = 32;
    int maxPictureSide = 4096;

    // A click on the page (also what a test clicks).
    void linkClicked(const QString& address);
    // Hands an address to the desktop; QDesktopServices by default.
    std::function<void(const QString& address)> OpenURL;
    // Milliseconds of a monotonic clock; the window's own by default.
    std::function<qint64()> Clock;

    // The page is shown and its links are live.
    bool pageLoaded() const { return m_pageLoaded; }
    // The last failure shown in place of the page; empty when none.
    const QString& errorText() const { return m_error; }
    // The version whose page is shown; 0 before.
    qint64 shownVersion() const { return m_shownVersion; }
    // A picture the page asked for and got (resolved address), for tests.
    QImage picture(const QUrl& url) const { return m_pictures.value(url); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using TDone = std::function<void(std::optional<QByteArray> body)>;
    void tmShowTimer();
    void fetch(const QUrl& url, qint64 maxBytes, TDone done);
    void versionArrived(const std::optional<QByteArray>& body);
    void pageArrived(qint64 version, const std::optional<QByteArray>& body);
    void pictureArrived(const QUrl& url, const std::optional<QByteArray>& body);
    void showPage();
    void fail(const QString& message);

    class TPageBrowser;
    TFmInterface* m_fi;
    QCheckBox* m_cbAutoShow = nullptr;
    TPageBrowser* m_browser = nullptr;
    QNetworkAccessManager* m_net = nullptr;
    TPromotionsLinkGate m_gate;
    QUrl m_pageUrl;
    QString m_pageHtml;
    qint64 m_pendingVersion = 0;
    int m_pendingPictures = 0;
    QHash<QUrl, QImage> m_pictures;
    QString m_error;
    qint64 m_shownVersion = 0;
    bool m_pageLoaded = false;
    bool m_positionLoaded = false;
    bool m_closed = false;
};

} // namespace zx

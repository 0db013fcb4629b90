#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace zx {

class TJClient;
class TPictureCache;

// What the card services and the small windows around cards reach beyond
// themselves: the main connection and the picture cache, set once by the
// application at start, and the news that a record was saved or deleted.
// Tells open windows that the picture cache has new pictures.
class TPictureChangeNotifier : public QObject {
    Q_OBJECT
signals:
    void pictureCacheChanged();
};

class TCardContext {
public:
    static TJClient* connection();
    static void setConnection(TJClient* connection);
    // Raises when the application set none.
    static TJClient& requireConnection();

    static TPictureCache* pictureCache();
    // The cache's OnChange, as set before, is kept and followed by the
    // notifier's signal.
    static void setPictureCache(TPictureCache* cache);
    static TPictureChangeNotifier& pictureNotifier();

    // Every open internal form of every form manager hears of it, and the
    // handler (the list forms' re-read) when one is set.
    static void notifyRecordChanged(const QString& tableName, const QString& id);
    static void setRecordChangedHandler(std::function<void(const QString& tableName, const QString& id)> handler);

    // A card's first load, run from the event loop once the constructor is
    // done and the form is on its way to the screen. A load that raises takes
    // the card away and then tells the error; onFailure runs before the close
    // (a card silences its close question there). The timer is the form's.
    static QTimer* loadAfterShow(QWidget& form, std::function<void()> load, std::function<void()> onFailure = {});
    // The card's title; the form manager redraws the tab and title of the
    // envelope the card is shown in, if any.
    static void showCaption(QWidget& form, const QString& caption);
};

} // namespace zx

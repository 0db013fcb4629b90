/*
 * Keeps the application-wide state that cards share: the connection, the picture cache and the
 * handler told of record changes. The application sets these once, and cards read them through
 * static methods. A saved or deleted record is announced to the open forms first and then to the
 * handler, while picture cache changes travel as a signal of the notifier. The file also runs a
 * card's delayed first load and updates its caption.
 */
#include "framework/base/CardContext.h"

#include "core/services/PictureCache.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "framework/base/FmInterface.h"
#include "framework/base/InternalForm.h"
#include "framework/base/RecordNotify.h"
#include "framework/base/fmManager.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace zx {

namespace {

// Neither object is deleted here: whoever sets a pointer keeps the object alive or sets null
// before destroying it.
TJClient* s_connection = nullptr;
TPictureCache* s_pictureCache = nullptr;
std::function<void(const QString&, const QString&)> s_recordChanged;

} // namespace

TJClient* TCardContext::connection()
{
    return s_connection;
}

void TCardContext::setConnection(TJClient* connection)
{
    s_connection = connection;
}

TJClient& TCardContext::requireConnection()
{
    if (!s_connection)
        throw Error(QStringLiteral("Connection is not defined (TCardContext)."));
    return *s_connection;
}

TPictureCache* TCardContext::pictureCache()
{
    return s_pictureCache;
}

TPictureChangeNotifier& TCardContext::pictureNotifier()
{
    static TPictureChangeNotifier notifier;
    return notifier;
}

void TCardContext::setPictureCache(TPictureCache* cache)
{
    // Setting the current cache again must not wrap OnChange a second time, or one change would
    // emit the signal twice.
    if (cache && cache != s_pictureCache) {
        auto previous = std::move(cache->OnChange);
        cache->OnChange = [previous](TPictureCache& c) {
            if (previous)
                previous(c);
            emit pictureNotifier().pictureCacheChanged();
        };
    }
    s_pictureCache = cache;
}

void TCardContext::notifyRecordChanged(const QString& tableName, const QString& id)
{
    // A form told may close others: the list is taken first, guarded.
    std::vector<QWidget*> forms;
    for (TfmManager* manager : TfmManager::managers())
        for (int i = 0; i < manager->formCount(); ++i)
            forms.push_back(manager->form(i));
    TRecordChange change;
    change.tableName = tableName;
    change.key = id;
    NotifyRecordChanged(forms, change);
    // Runs after the open forms were told, so the lists re-read last.
    if (s_recordChanged)
        s_recordChanged(tableName, id);
}

void TCardContext::setRecordChangedHandler(std::function<void(const QString&, const QString&)> handler)
{
    s_recordChanged = std::move(handler);
}

QTimer* TCardContext::loadAfterShow(QWidget& form, std::function<void()> load, std::function<void()> onFailure)
{
    // The form is both parent and connection context: if it is destroyed within the 10 ms, the
    // load does not run.
    auto* timer = new QTimer(&form);
    timer->setSingleShot(true);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &form,
                     [&form, load = std::move(load), onFailure = std::move(onFailure)] {
                         try {
                             load();
                         } catch (...) {
                             // The card cannot show its record: it goes, and the error is told.
                             const std::exception_ptr error = std::current_exception();
                             if (onFailure)
                                 onFailure();
                             // An error raised while closing is dropped, so that the user sees the
                             // load error that caused it.
                             try {
                                 form.close();
                             } catch (...) {
                             }
                             ShowException(error);
                         }
                     });
    timer->start();
    return timer;
}

void TCardContext::showCaption(QWidget& form, const QString& caption)
{
    // The title is set before formUpdate(), which redraws from the form. A form without an
    // envelope needs no redraw.
    form.setWindowTitle(caption);
    if (TfmManager::envelopeOf(&form))
        TFmInterface::fmManager()->formUpdate(&form);
}

} // namespace zx

/*
 * Resolves a help topic to an HTML page on disk and shows it. showContents is showTopic with
 * "index", and showTopic resolves the path first, so a missing page raises before a window is
 * opened or changed. The page then goes to Viewer when one is set, else to a single shared browser
 * window.
 */
#include "framework/base/HtmlHelpRouter.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>


namespace zx {

namespace {

// One help window for the whole program, reused by every topic.
void showInHelpWindow(const QString& path)
{
    // Closing the window deletes it, which resets this QPointer to null, so the next topic builds
    // a new one.
    static QPointer<QTextBrowser> window;
    if (!window) {
        window = new QTextBrowser;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("fmHelp"));
        window->setOpenExternalLinks(true);
        window->resize(800, 600);
    }
    window->setWindowTitle(Translate(QStringLiteral("Справка")));
    // Set on each call because the window is reused and the next page may lie in another folder.
    window->setSearchPaths({QFileInfo(path).absolutePath()});
    window->setSource(QUrl::fromLocalFile(path));
    window->show();
    // A window left open from an earlier topic may be behind others or inactive.
    window->raise();
    window->activateWindow();
}

} // namespace

THtmlHelpRouter::THtmlHelpRouter(QObject* owner, const QString& folder) : THelpRouter(owner), m_folder(folder)
{
    setObjectName(QStringLiteral("helpRouter"));
}

THelpRouter* THtmlHelpRouter::mainRouter()
{
    QMainWindow* main = MainWindow();
    return main ? main->findChild<THelpRouter*>() : nullptr;
}

QString THtmlHelpRouter::folderName(const QString& languageCode)
{
    // The whole code is compared, ignoring case: "RU" gives "zx_ru", but "ru_RU" gives "zx_en".
    return languageCode.isEmpty() || languageCode.compare(QLatin1String("ru"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("zx_ru")
               : QStringLiteral("zx_en");
}

QString THtmlHelpRouter::topicPath(const QString& topic) const
{
    // Tested on each call, since setFolder may change the folder at any time.
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        throw Error(TranslateFmt(QStringLiteral("Справка не установлена: не найдена папка \"%\"."),
                                 {QDir::toNativeSeparators(m_folder)}));
    // A topic is a name, never a path: nothing outside the help folder.
    const bool plain = !topic.isEmpty() && !topic.contains(QLatin1Char('/')) && !topic.contains(QLatin1Char('\\'))
                       && topic != QLatin1String("..") && topic != QLatin1String(".");
    // Topic "fiBank" becomes "fiBank.html" inside the folder; the path is used only if the name
    // proved plain.
    const QString path = QDir(m_folder).filePath(topic + QStringLiteral(".html"));
    // A name that is not plain fails before the disk is asked, with the same message as a missing
    // page.
    if (!plain || !QFileInfo(path).isFile())
        throw Error(TranslateFmt(QStringLiteral("В справке нет раздела \"%\"."), {topic}));
    return path;
}

void THtmlHelpRouter::showTopic(const QString& topic)
{
    const QString path = topicPath(topic);
    if (Viewer)
        Viewer(path);
    else
        showInHelpWindow(path);
}

void THtmlHelpRouter::showContents()
{
    showTopic(QStringLiteral("index"));
}

} // namespace zx

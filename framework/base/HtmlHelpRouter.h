#pragma once

#include "core/gui/GuiCommon.h"

#include <QString>

#include <functional>

namespace zx {

// The program's context help: HTML pages in a folder of their own ("help/zx_ru"
// or "help/zx_en" beside the program, else under the install prefix's
// share/zx), one page per topic named after the topic ("fiBank.html") and the
// contents in "index.html". The main window owns one; entity interfaces and
// forms find it among the main window's children.
class THtmlHelpRouter : public THelpRouter {
    Q_OBJECT
public:
    THtmlHelpRouter(QObject* owner, const QString& folder);

    // The main window's router; null when it has none.
    static THelpRouter* mainRouter();
    // "zx_ru" for Russian (an empty code too), else "zx_en".
    static QString folderName(const QString& languageCode);

    const QString& folder() const { return m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }
    // The page of a topic; raises a clear error when the help or the topic
    // is missing.
    QString topicPath(const QString& topic) const;
    void showTopic(const QString& topic) override;
    void showContents();

    // Shows a page; by default in the program's help window.
    std::function<void(const QString& path)> Viewer;

private:
    QString m_folder;
};

} // namespace zx

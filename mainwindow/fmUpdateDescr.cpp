/*
 * Turns a text file of update notes into an HTML page and shows it in a window. The free functions
 * split the file into version blocks, compare versions and build the markup; the window reads the
 * file shortly after it is created and passes clicked links to replaceable callbacks. Blocks newer
 * than lastShownVersion are coloured differently, so that value must be set before the page is
 * built.
 */
#include "mainwindow/fmUpdateDescr.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/HtmlHelpRouter.h"
#include "framework/base/fmManager.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"

#include <QCloseEvent>
#include <QFile>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace zx {

namespace {

// Kept outside the class because the factory in registerFormClass() captures nothing and reads the
// path when it makes a window.
QString g_updateDescrNotesFile;

bool updateDescrIsHeader(const QString& line)
{
    return line.startsWith(QLatin1String("*****"));
}

} // namespace

// For example, "***** 3.10 *****" followed by "<p>A</p>" and "<p>B</p>" gives one block with
// version "3.10" and text "<p>A</p><p>B</p>". A header of asterisks alone still starts a block,
// with an empty version, which the page builder skips.
std::vector<TUpdateNotesBlock> ParseUpdateNotes(const QString& text)
{
    std::vector<TUpdateNotesBlock> blocks;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Splitting at the line feed leaves a carriage return on files with Windows line ends.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (updateDescrIsHeader(line)) {
            blocks.push_back({QString(line).remove(QLatin1Char('*')).trimmed(), QString()});
            continue;
        }
        // Before the first header there is no block to add to, so such lines are dropped.
        if (!blocks.empty())
            blocks.back().text += line;
    }
    return blocks;
}

// Swallows the conversion error, so one odd version cannot stop the page from being built; as 0 it
// does not count as newer than a lastShown of 0 or more.
qint64 NotesVersionToInt(const QString& version)
{
    try {
        return ShortVersionToInt(version.trimmed());
    } catch (...) {
        return 0;
    }
}

// Returns the first version that converts, not the highest, and so relies on the file listing the
// newest version first. The try stands inside the loop so that a failed block leads on to the
// next.
qint64 NewestNotesVersion(const std::vector<TUpdateNotesBlock>& blocks)
{
    for (const TUpdateNotesBlock& block : blocks) {
        try {
            return ShortVersionToInt(block.version);
        } catch (...) {
        }
    }
    return 0;
}

// With lastShown 0 each block whose version converts to a positive number counts as new. The
// version is escaped, but the text goes in as it is because the notes are themselves HTML.
QString BuildUpdateNotesHtml(const std::vector<TUpdateNotesBlock>& blocks, qint64 lastShown)
{
    QString html = QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>%1</title></head><body>"
                                  "<table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\">")
                       .arg(Translate(QStringLiteral("Обновления")).toHtmlEscaped());
    for (const TUpdateNotesBlock& block : blocks) {
        if (block.version.trimmed().isEmpty() || block.text.trimmed().isEmpty())
            continue;
        // Strictly greater: the version last shown is already an old one.
        const bool isNew = NotesVersionToInt(block.version) > lastShown;
        html += QStringLiteral("<tr><td bgcolor=\"%1\"><font color=\"white\"><b>%2</b></font></td></tr>")
                    .arg(isNew ? QStringLiteral("#ff8040") : QStringLiteral("#5B7BB2"),
                         (Translate(QStringLiteral("Версия ")) + block.version).toHtmlEscaped());
        // The rich-text engine gives an empty cell a line's height: the bar
        // holds a one-pixel font.
        html += QStringLiteral("<tr><td height=\"3\" bgcolor=\"%1\" style=\"font-size:1px\">&nbsp;</td></tr>")
                    .arg(isNew ? QStringLiteral("#884020") : QStringLiteral("#000077"));
        // The empty 80-pixel column indents the notes under their heading.
        html += QStringLiteral("<tr><td><table width=\"100%\" height=\"100%\" cellpadding=\"0\" cellspacing=\"0\">"
                               "<tr valign=\"top\"><td width=\"80\"></td><td>%1</td></tr></table></td></tr>")
                    .arg(block.text);
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

// The case is ignored because QUrl turns a scheme into lower case: "helpJump:abc" arrives as
// "helpjump:abc" and still gives the target "abc". Web addresses are kept whole, and other
// addresses give None.
TNotesLink ClassifyNotesLink(const QString& address)
{
    const auto starts = [&](const char* prefix) { return address.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    if (starts("http:") || starts("https:"))
        return {TNotesLinkKind::External, address};
    if (starts("helpALink:"))
        return {TNotesLinkKind::HelpALink, address.mid(int(qstrlen("helpALink:")))};
    if (starts("helpJump:"))
        return {TNotesLinkKind::HelpJump, address.mid(int(qstrlen("helpJump:")))};
    return {};
}

TfmUpdateDescr::TfmUpdateDescr(TFmInterface* fi, const QString& notesFile, QWidget* parent)
    : QWidget(parent), m_fi(fi), m_notesFile(notesFile)
{
    setObjectName(QLatin1String(kFormClass));
    setWindowTitle(Translate(QStringLiteral("Комментарии к обновлениям ПО")));
    resize(700, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("wbMain"));
    // A click is handled here and the page stays.
    m_browser->setOpenLinks(false);
    layout->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Guarded([&] { linkClicked(url); }); });

    // The default callbacks look up the main window and the help router at each call, so they do
    // nothing if there is none at that moment.
    OpenURL = [](const QString& url) {
        if (TfmMain* main = fmMain(); main && main->OpenURL)
            main->OpenURL(url);
    };
    ShowHelpTopic = [](const QString& topic) {
        if (THelpRouter* router = THtmlHelpRouter::mainRouter())
            router->showTopic(topic);
    };

    // Made by the form manager, the window reads the user's settings there.
    if (m_fi) {
        const QString stored = TFmInterface::fmManager()->getValue(QString(), QString(), QStringLiteral("last_shown_version"), QString()).toString();
        lastShownVersion = NotesVersionToInt(stored);
    }
    TranslateComponent(this);
    // Building the page is put off until the event loop runs, which lets the window appear first
    // and lets a caller still set lastShownVersion. With this as context the call is dropped if
    // the window is destroyed earlier.
    QTimer::singleShot(10, this, [this] { Guarded([&] { tmShowTimer(); }); });
}

// Stores the path before registering, so the factory finds it when the manager asks for a window.
void TfmUpdateDescr::registerFormClass(const QString& notesFile)
{
    g_updateDescrNotesFile = notesFile;
    TfmManager::registerFormClass(QLatin1String(kFormClass), []() -> QWidget* {
        TfmManager* manager = TFmInterface::fmManager();
        TFmInterface* fi = manager ? manager->requestedInterface() : nullptr;
        if (!fi)
            throw Error(QStringLiteral("Unknown TfmInterface."));
        // The unique_ptr deletes the window if doFormCreate() throws; on success release() hands
        // it to the form manager.
        auto form = std::make_unique<TfmUpdateDescr>(fi, g_updateDescrNotesFile);
        fi->doFormCreate(nullptr, form.get());
        return form.release();
    });
}

void TfmUpdateDescr::unregisterFormClass()
{
    TfmManager::unregisterFormClass(QLatin1String(kFormClass));
}

// Unlike the window, which shows an empty page, this throws when the file cannot be opened, so
// callers have to be ready for that.
qint64 TfmUpdateDescr::newestVersion(const QString& notesFile)
{
    QFile file(notesFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(TranslateFmt(QStringLiteral("Не удалось открыть файл \"%\"."), {notesFile}));
    return NewestNotesVersion(ParseUpdateNotes(QString::fromUtf8(file.readAll())));
}

void TfmUpdateDescr::tmShowTimer()
{
    QFile file(m_notesFile);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    m_html = BuildUpdateNotesHtml(ParseUpdateNotes(text), lastShownVersion);
    m_browser->setHtml(m_html);
    // Relative to the current size, so each further call would shrink the text again; the
    // single-shot timer runs this once.
    m_browser->zoomOut(1);
}

// Links of kind None are ignored, and since the browser does not follow links itself, the page
// stays as it is.
void TfmUpdateDescr::linkClicked(const QUrl& url)
{
    const TNotesLink link = ClassifyNotesLink(url.toString());
    switch (link.kind) {
    case TNotesLinkKind::External:
        if (OpenURL)
            OpenURL(link.target);
        break;
    case TNotesLinkKind::HelpJump:
    case TNotesLinkKind::HelpALink:
        // Our help has one page per topic: a keyword leads to its page too.
        if (ShowHelpTopic)
            ShowHelpTopic(link.target);
        break;
    case TNotesLinkKind::None:
        break;
    }
}

void TfmUpdateDescr::showEvent(QShowEvent* event)
{
    if (m_fi && !m_positionLoaded) {
        // Set before the call, so the position is loaded on the first show only, even if loading
        // fails, and a window hidden and shown again stays where the user put it.
        m_positionLoaded = true;
        Guarded([&] { m_fi->loadPosition(this, false); });
    }
    QWidget::showEvent(event);
}

void TfmUpdateDescr::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A window made without an interface has nobody to notify.
    if (m_fi)
        m_fi->formClosed(this);
}

} // namespace zx

#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTextBrowser;
class QUrl;

namespace zx {

class TFmInterface;

// One block of "updates.txt": a line of asterisks with the version, then
// HTML lines up to the next such line.
struct TUpdateNotesBlock {
    QString version;
    QString text;
};

// Blocks in file order; text before the first "*****" line is dropped.
std::vector<TUpdateNotesBlock> ParseUpdateNotes(const QString& text);
// The version as ShortVersionToInt gives it; 0 when it does not convert.
qint64 NotesVersionToInt(const QString& version);
// The first block whose version converts; 0 for none.
qint64 NewestNotesVersion(const std::vector<TUpdateNotesBlock>& blocks);
// The page: blocks newer than lastShown headed orange, older ones blue;
// blocks with a blank version or text are left out.
QString BuildUpdateNotesHtml(const std::vector<TUpdateNotesBlock>& blocks, qint64 lastShown);

// What a click on a link of the notes does.
enum class TNotesLinkKind { None, External, HelpJump, HelpALink };
struct TNotesLink {
    TNotesLinkKind kind = TNotesLinkKind::None;
    QString target; // the address, or the topic after the prefix
};
TNotesLink ClassifyNotesLink(const QString& address);

// "Комментарии к обновлениям ПО": the notes file shown as a page; opened
// through fiUpdateDescr.
class TfmUpdateDescr : public QWidget {
    Q_OBJECT
public:
    static constexpr char kFormClass[] = "TfmUpdateDescr";

    // notesFile: "updates.txt" beside the program.
    TfmUpdateDescr(TFmInterface* fi, const QString& notesFile, QWidget* parent = nullptr);

    // notesFile: where the form manager's new windows read their notes.
    static void registerFormClass(const QString& notesFile);
    static void unregisterFormClass();
    // The newest version listed in the file; raises when the file is missing.
    static qint64 newestVersion(const QString& notesFile);

    qint64 lastShownVersion = 0;
    QTextBrowser* browser() const { return m_browser; }
    // The page as built from the file.
    const QString& html() const { return m_html; }

    void linkClicked(const QUrl& url);
    // Opens a web address; the main window's URL opener by default.
    std::function<void(const QString& url)> OpenURL;
    // Opens a help topic; the main window's help router by default.
    std::function<void(const QString& topic)> ShowHelpTopic;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void tmShowTimer();

    TFmInterface* m_fi;
    QString m_notesFile;
    QString m_html;
    QTextBrowser* m_browser = nullptr;
    bool m_positionLoaded = false;
};

} // namespace zx

#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFontMetrics;

namespace zx {

// What the support request windows decide without widgets or a connection:
// the list's query and row geometry, the attachments' limits and the names
// their files are written under.

// ---- The request list
// The list's query for one customer. clientId and userId are the support
// server's ids as the installation keeps them (texts): anything but a whole
// number raises, so nothing but a number reaches the statement. customerId
// goes in as a quoted literal.
QString BugTrackerListQuery(const QString& clientId, const QString& userId, const QString& customerId);

// The square and the badge of a request by its priority; any other priority
// leaves them in background.
QColor BugTrackerPriorityColor(int priorityId, const QColor& background);

// The last message on one line: every CR LF, CR and LF a blank.
QString BugTrackerOneLine(const QString& message);

// Where the parts of a request row go. lineHeight: a text line's height;
// badgeWidth: the widest request type's name.
struct TBugTrackerRowGeometry {
    int topLine = 0;    // y of the subject
    int middleLine = 0; // y of the age, the author and the badge
    int bottomLine = 0; // y of the triangle and the last message
    QRect square;       // the priority square
    int textLeft = 0;   // x0
    QRect badge;        // the request type's badge
    int authorRight = 0;
    QPolygon triangle;  // left for an incoming last message, right otherwise
    int messageLeft = 0;
};
TBugTrackerRowGeometry BugTrackerRowGeometry(const QRect& row, int lineHeight, int badgeWidth, bool incoming);

// The widest request type's name, measured at the first call only: the
// types come once with the list and every row is drawn with that width.
class TBugTrackerBadgeWidth {
public:
    int width(const QFontMetrics& metrics, const QStringList& types);
    void reset() { m_width.reset(); }

private:
    std::optional<int> m_width;
};

// ---- Attachments
constexpr qint64 kBugTrackerMaxAttachmentBytes = qint64(50) * 1048576;

// The refusal of files of those sizes added to attachments of attachedBytes
// already in the message; empty when they may go.
QString BugTrackerAttachmentRefusal(qint64 attachedBytes, const QList<qint64>& sizes);

// A name or extension that came from the support server, fit to be a file
// name here and on the systems the files travel to: folder separators,
// control characters and those no file name may hold become "_", blanks and
// points at the ends go, and a name too long for a file system is cut.
QString BugTrackerSafeFileName(const QString& name);

// The file "Открыть" writes: in folder, fileName, then " (1)", " (2)"… while
// a file of that name exists, then "." + ext when there is one. Both parts
// are made safe first; exists is QFileInfo::exists by default.
QString BugTrackerFreeFilePath(const QString& folder, const QString& fileName, const QString& ext,
                               const std::function<bool(const QString&)>& exists = {});

// Writes bytes to a new file of that free name in folder (made when
// missing) and returns its path; a file already there is never touched, even
// one that appears between the choice of the name and the write. Raises when
// the file cannot be written.
QString BugTrackerWriteFreeFile(const QString& folder, const QString& fileName, const QString& ext,
                                const QByteArray& bytes);

// The user's downloads folder, else the documents folder.
QString BugTrackerDownloadFolder();

// The name proposed for a pasted picture: "Изображение %" numbered after the
// attachments already there.
QString BugTrackerPastedImageName(int attachmentCount);

} // namespace zx

#include "tasks/provider/BugTrackerRules.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStandardPaths>

#include <algorithm>

namespace zx {

namespace {

QString wholeNumber(const QString& text, const QString& what)
{
    const QString t = text.trimmed();
    bool ok = !t.isEmpty() && t.size() <= 18;
    for (QChar c : t)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok)
        throw Error(TranslateFmt(QStringLiteral("Неверный идентификатор % службы поддержки: \"%\"."), {what, text}));
    return QString::number(t.toLongLong());
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Most file systems hold 255 bytes of a name.
constexpr int kMaxNameBytes = 200;

} // namespace

QString BugTrackerListQuery(const QString& clientId, const QString& userId, const QString& customerId)
{
    const QString client = wholeNumber(clientId, QStringLiteral("клиента"));
    const QString user = wholeNumber(userId, QStringLiteral("пользователя"));
    return QStringLiteral(
               "select Main.id, Main.name, T.name as taskType, Main.task_no,        U.name as btUser, "
               "S.fullName as status,        Main.task_dt, Main.isPrivate,        P.name as priority, "
               "Main.btTaskPriority_id as priority_id,        M.message as last_message, M.isIncoming,        "
               "case when M.isIncoming = 1 then BtUser.name else User_.name end as last_message_author "
               "from tbBTTask Main inner join tbBTTaskType T on T.id = Main.btTaskType_id "
               "inner join tbBTUser U on U.id = Main.btUser_id "
               "inner join tbBTTaskStatus S on S.id = Main.btTaskStatus_id "
               "inner join tbBTTaskPriority P on P.id = Main.btTaskPriority_id "
               "left join tbBTTaskMessage M on M.btTask_id = Main.id and M.message_no = Main.message_count "
               "left join tbBtUser BtUser on BtUser.id = M.btUser_id "
               "left join tbUser User_ on User_.id = M.user_id where Main.client_id = ") +
           client + QStringLiteral(" and Main.customer_id = ") + quoted(customerId) +
           QStringLiteral(" and       (coalesce(Main.isPrivate, 0) = 0 or Main.btUser_id = ") + user +
           QStringLiteral(")");
}

QColor BugTrackerPriorityColor(int priorityId, const QColor& background)
{
    switch (priorityId) {
    case 1: return QColor(85, 0, 0);
    case 2: return QColor(170, 0, 0);
    case 3: return QColor(255, 0, 0);
    default: return background;
    }
}

QString BugTrackerOneLine(const QString& message)
{
    QString line = message;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

TBugTrackerRowGeometry BugTrackerRowGeometry(const QRect& row, int lineHeight, int badgeWidth, bool incoming)
{
    TBugTrackerRowGeometry g;
    const int h = lineHeight;
    const int H = row.height();
    const int gap = (H - 3 * h) / 3;
    g.topLine = row.top() + gap;
    g.middleLine = row.top() + (H - h) / 2;
    g.bottomLine = row.top() + H - gap - h;
    g.square = QRect(row.left() + 2, row.top() + 2, std::max(0, H - 4), std::max(0, H - 4));
    g.textLeft = row.left() + H + 4;
    const int badge = badgeWidth + 8;
    const int room = row.left() + row.width() - g.textLeft;
    g.badge = QRect(g.textLeft + (room - badge) / 2, g.middleLine, badge, h);
    g.authorRight = row.left() + row.width() - 8;
    const int x0 = g.textLeft;
    const int top = g.bottomLine;
    const int mid = top + h / 2;
    if (incoming)
        g.triangle = QPolygon({QPoint(x0, mid), QPoint(x0 + h, top), QPoint(x0 + h, top + h)});
    else
        g.triangle = QPolygon({QPoint(x0 + h, mid), QPoint(x0, top), QPoint(x0, top + h)});
    g.messageLeft = x0 + h + 8;
    return g;
}

int TBugTrackerBadgeWidth::width(const QFontMetrics& metrics, const QStringList& types)
{
    if (!m_width) {
        int widest = 0;
        for (const QString& type : types)
            widest = std::max(widest, metrics.horizontalAdvance(type));
        m_width = widest;
    }
    return *m_width;
}

QString BugTrackerAttachmentRefusal(qint64 attachedBytes, const QList<qint64>& sizes)
{
    const QString cap = QStringLiteral("50");
    qint64 total = attachedBytes;
    for (qint64 size : sizes) {
        if (size > kBugTrackerMaxAttachmentBytes)
            return TranslateFmt(QStringLiteral("Размер прикрепляемого файла не может превышать % МБ."), {cap});
        total += size;
    }
    if (total > kBugTrackerMaxAttachmentBytes)
        return TranslateFmt(QStringLiteral("Суммарный размер прикрепляемых файлов не может превышать % МБ."), {cap});
    return {};
}

QString BugTrackerSafeFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name)
        safe += (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c) || c.isSurrogate())
                    ? QLatin1Char('_')
                    : c;
    while (!safe.isEmpty() && (safe.back() == QLatin1Char('.') || safe.back().isSpace()))
        safe.chop(1);
    while (!safe.isEmpty() && (safe.front() == QLatin1Char('.') || safe.front().isSpace()))
        safe.remove(0, 1);
    while (safe.toUtf8().size() > kMaxNameBytes)
        safe.chop(1);
    return safe;
}

QString BugTrackerFreeFilePath(const QString& folder, const QString& fileName, const QString& ext,
                               const std::function<bool(const QString&)>& exists)
{
    const auto taken = [&](const QString& path) { return exists ? exists(path) : QFileInfo::exists(path); };
    QString name = BugTrackerSafeFileName(fileName);
    if (name.isEmpty())
        name = Translate(QStringLiteral("Файл"));
    const QString safeExt = BugTrackerSafeFileName(ext).left(32);
    const QString tail = safeExt.isEmpty() ? QString() : QLatin1Char('.') + safeExt;
    const QDir dir(folder);
    QString path = dir.filePath(name + tail);
    for (int n = 1; taken(path); ++n)
        path = dir.filePath(name + QStringLiteral(" (%1)").arg(n) + tail);
    return path;
}

QString BugTrackerWriteFreeFile(const QString& folder, const QString& fileName, const QString& ext,
                                const QByteArray& bytes)
{
    if (!QDir().mkpath(folder))
        throw Error(TranslateFmt(QStringLiteral("Не удалось создать папку \"%\"."), {folder}));
    // A few tries: another program may take the name we found free.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = BugTrackerFreeFilePath(folder, fileName, ext);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path))
                continue;
            throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл \"%\": %"), {path, file.errorString()}));
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString why = file.errorString();
            file.close();
            file.remove();
            throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл \"%\": %"), {path, why}));
        }
        return path;
    }
    throw Error(TranslateFmt(QStringLiteral("Не удалось записать файл \"%\"."), {fileName}));
}

QString BugTrackerDownloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString BugTrackerPastedImageName(int attachmentCount)
{
    return TranslateFmt(QStringLiteral("Изображение %"), {QString::number(attachmentCount + 1)});
}

} // namespace zx

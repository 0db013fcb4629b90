#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace zx {

class TFmInterface;
struct TFmCreateArgs;
struct TFmGridDrawArgs;
struct TFmTableArgs;

// The background of a mail message's row: light red for a failed message
// (whatever else it holds), light green for a sent one; none while it waits.
std::optional<QColor> mailMessageRowColor(bool hasSendError, bool sent);

// The journal of the e-mail the server sends on the system's behalf: a list
// and a card that only show it.
class TMailMessageInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TMailMessageInterfaces(QObject* owner);

    TFmInterface* fiMailMessage = nullptr;
    TFmInterface* fiMailMessageCard = nullptr;

    static const QString& pageSendError();

    static void fiMailMessageFormCreate(TFmCreateArgs& a);
    static void fiMailMessageGridDrawCell(TFmGridDrawArgs& a);
    static void fiMailMessageCardFormCreate(TFmCreateArgs& a);
    static void fiMailMessageCardAfterRefresh(TFmTableArgs& a);
};

} // namespace zx

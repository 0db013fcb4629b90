#pragma once

#include "framework/base/FmInterface.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace zx {

class TDataSet;
class TJClient;
class TKernelAPI;
class TfmCard;

// The texts the terminal card works out for its own record.
struct TTerminalVersionTexts {
    QString software;
    QString board;
    QString qr;
};
// From the record's version fields (absent or null fields read as empty).
TTerminalVersionTexts terminalVersionTexts(const TDataSet& terminal);

// The board commands a terminal's card offers, in the order they are added:
// the payment port's board when its GPIO is set (a Bianchi Control board for
// exactly "3.0", a payment module otherwise), the Nuova Simonelli controller,
// the QR display and the parcel locker when theirs are.
QStringList terminalBoardActions(bool bcGpioSet, const QString& bcHardwareVersion, bool nsGpioSet,
                                 bool qrAddressSet, bool cellvmGpioSet);
// Every command the refresh may add, so that it removes them first.
const QStringList& terminalBoardActionCaptions();

// The day the event log hands a terminal card over, as a whole number of
// days since 1899-12-30, and back; nothing for a text that is no number.
int terminalEventDayNumber(const QDateTime& eventTime);
std::optional<QDate> terminalEventDay(const QVariant& setting);

// The telemetry terminals: their list, their card, and the list of every
// terminal's events, which opens a terminal's card on the event's day.
class TTerminalInterfaces : public QObject {
    Q_OBJECT
public:
    TTerminalInterfaces(QObject* owner, TJClient* connection);
    ~TTerminalInterfaces() override;

    TFmInterface* fiTerminal = nullptr;
    TFmInterface* fiTerminalCard = nullptr;
    TFmInterface* fiTerminalLog = nullptr;

    static const QString& pageEvents();

    void fiTerminalFormCreate(TFmCreateArgs& a);
    void fiTerminalActionClick(TFmActionArgs& a);
    void fiTerminalCardFormCreate(TFmCreateArgs& a);
    void fiTerminalCardCalcFields(TFmTableArgs& a);
    void fiTerminalCardBeforeRefresh(TFmTableArgs& a);
    void fiTerminalCardAfterRefresh(TFmTableArgs& a);
    void fiTerminalCardMenuEdit(TFmMenuArgs& a);
    void fiTerminalCardActionClick(TFmActionArgs& a);
    void fiTerminalCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiTerminalCardGridDrawCell(TFmGridDrawArgs& a);
    void fiTerminalCardFieldChange(TFmFieldChangeArgs& a);
    void fiTerminalCardModalDialogClose(TFmFieldNameArgs& a);
    void fiTerminalCardApply(TFmTableArgs& a);
    void fiTerminalLogFormCreate(TFmCreateArgs& a);
    void fiTerminalLogMenuEdit(TFmMenuArgs& a);

private:
    // The main window's, or one of its own without the window.
    TKernelAPI& kernel();

    TJClient* m_connection;
    std::unique_ptr<TKernelAPI> m_ownKernel;
};

} // namespace zx

#pragma once

#include "appserver/simulator/KernelCall.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace zx {

// What goes over the GSM network: a terminal's SIM balance asked of its
// operator, an SMS that wakes a terminal, and the data calls (CSD) the
// server's one modem makes to a terminal to collect its audits and the
// events it kept.
class TModemCommands {
public:
    // ids: the sequence the simulator numbers what it keeps in memory by.
    explicit TModemCommands(std::atomic<int>& ids) : m_ids(ids) {}

    std::vector<TJValue> requestSimBalance(const TKernelCall& c);
    std::vector<TJValue> sendSmsToServerModem(const TKernelCall& c);
    std::vector<TJValue> connectCsd(const TKernelCall& c);
    std::vector<TJValue> csdConnectionInfo(const TKernelCall& c);
    std::vector<TJValue> disconnectCsd(const TKernelCall& c);

private:
    using TClock = std::chrono::steady_clock;

    // A data call over the server's one modem. It moves on by one step per
    // poll of its state, so a test sees the same call whatever the clock.
    struct TCsdCall {
        enum TStage { Dialing, Connected, Collecting, Idle };
        QString phone;
        int delaySec = 0;
        int userId = 0;
        // The terminal that answers and its machines; 0: nobody answers.
        int terminalId = 0;
        std::vector<int> vmIds;
        // Event records the terminal kept while it could not send them.
        int heldLogs = 0;
        TStage stage = Dialing;
        int polls = 0;
        int connectedTicks = 0; // a tick a poll: the duration in seconds
        int idleTicks = 0;
        int auditFiles = 0;
        int logRecords = 0;
        bool hangUp = false;
        double startTime = 0;
        double endTime = 0;
        QString endText;
        TClock::time_point lastPoll;
        TClock::time_point endedAt;
    };

    std::vector<TJValue> csdInfo(const TKernelCall& c, int connectionId);
    // Ends calls nobody polls any more and forgets those ended long ago;
    // returns the journal rows of the calls it ended. Under m_mutex.
    std::vector<TCsdCall> sweepCsdCalls();
    static void journalCsdCall(TFbTransaction& tr, const TCsdCall& call);

    std::atomic<int>& m_ids;
    // Never held across a database statement.
    std::mutex m_mutex;
    std::map<int, TCsdCall> m_csdCalls;
};

} // namespace zx

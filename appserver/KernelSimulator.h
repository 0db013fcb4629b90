#pragma once

#include "appserver/RequestHandlers.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace zx {

class TFaultSwitches;

// Answers every kernel request as the real server would, against a small
// model of the fleet kept in the tbSim* tables: machines, terminals (online or
// not), their goods, and cash registers. A command changes its rows in the
// request's transaction, so it is undone with a failing batch and the data
// versions the machine monitor watches move when it commits. Commands to a
// device behind an offline terminal fail as the real server's do.
//
// What has no table (settings-application runs, data calls, the provider
// account, Talento blocks) lives in memory for the life of the server. One
// simulator serves every connection: the memory state is guarded by a mutex
// that is never held across a database statement, so two connections never
// wait on each other's row locks while holding it.
//
// Every request is recorded with its decoded parameters by the connection
// (TFaultSwitches::calls); the switch "fail" makes kinds fail with a text.
class TKernelSimulator : public TKernelService {
public:
    explicit TKernelSimulator(TFaultSwitches* faults = nullptr) : m_faults(faults) {}

    std::vector<TJValue> call(uint16_t kind, const std::vector<TJValue>& params, TFbTransaction& tr) override;

    // The refusal of a SIM balance request whose terminal's connection profile
    // has no balance query; the client recognises it by its marker.
    static QString noBalanceProfileText();
    static QString threadNotFoundText() { return QStringLiteral("Thread not found."); }

    // True when values follow a layout of kKernelKinds ("*" is not checked).
    // why tells where they part.
    static bool followsLayout(std::string_view layout, const std::vector<TJValue>& values, QString* why = nullptr);

private:
    struct TApplyRun {
        int templateId = 0;
        int sourceDocId = 0;
        std::vector<int> docIds;
        int processed = 0;
        double startTime = 0;
        double endTime = 0;
        QString errorText;
    };
    struct TCsdCall {
        QString phone;
        int delaySec = 0;
        int polls = 0;
        double endTime = 0;
        QString endText;
    };
    struct TInvoice {
        int id = 0;
        double date = 0;
        QString number;
        double amount = 0;
    };

    std::vector<TJValue> dispatch(uint16_t kind, const std::vector<TJValue>& p, TFbTransaction& tr);

    std::vector<TJValue> applyInfo(int processId, bool cancel);
    std::vector<TJValue> csdInfo(int connectionId);
    std::vector<TJValue> fillEmplDistr(const std::vector<TJValue>& p, TFbTransaction& tr);
    std::vector<TJValue> createEmplDistrs(const std::vector<TJValue>& p, TFbTransaction& tr);
    std::vector<TJValue> exchangeParameters(int vmId, const QString& script, TFbTransaction& tr);
    std::vector<TJValue> makeSaleCheck(const std::vector<TJValue>& p, TFbTransaction& tr);
    std::vector<TJValue> makeCorrectionCheck(const std::vector<TJValue>& p, TFbTransaction& tr);
    std::vector<TJValue> registerCashRegister(const std::vector<TJValue>& p, TFbTransaction& tr);
    std::vector<TJValue> accountInfo(const std::vector<TJValue>& p, TFbTransaction& tr);
    QByteArray talentoBlock(int terminalId, bool recipes);

    TFaultSwitches* m_faults;
    std::mutex m_mutex;
    int m_nextId = 1;
    std::map<int, TApplyRun> m_applyRuns;
    std::map<int, TCsdCall> m_csdCalls;
    std::vector<TInvoice> m_invoices;
    double m_accountBalance = 1500;
    QString m_accountSettings;
    QHash<int, QByteArray> m_talentoSettings;
    QHash<int, QByteArray> m_talentoRecipes;
};

} // namespace zx

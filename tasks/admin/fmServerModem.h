#pragma once

#include "core/text/XmlElement.h"
#include "mainwindow/MainServices.h"

#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace zx {

class TWorkerThread;

// "Серверный GSM-модем": the phone of the server's modem (setting 1001's
// officeModemPhone), the connection profile of its SIM and the period of the
// server's own balance requests (1007), and the balance the server last
// heard, kept live by TUpdateThread.
class TfmServerModem : public TParamsDialog {
    Q_OBJECT
public:
    explicit TfmServerModem(TJTransport& connection, QWidget* parent = nullptr);
    ~TfmServerModem() override;

    // How long the update thread waits between its reads (5 s; tests
    // shorten it).
    static int& refreshPeriodMs();

    // "Выполнить запрос баланса".
    void lbRefreshClick();
    // The profile chooser (first button) and the profile's card (second).
    void chooseProfile();
    void openProfileCard();
    // Sets the chosen profile as the chooser would.
    void setProfile(int id, const QString& name);

    void done(int result) override;

    // Counts the update thread's reads that reached the window.
    int shownUpdates() const { return m_shownUpdates; }

    QLineEdit* edOfficeModemPhone = nullptr;
    TChosenEdit edProfile;
    QToolButton* btProfileCard = nullptr;
    QSpinBox* edPeriod = nullptr;
    QLineEdit* edLastRequest = nullptr;
    QLineEdit* edBalance = nullptr;
    QPlainTextEdit* edBalanceText = nullptr;
    QLabel* lbRefresh = nullptr;

protected:
    void load() override;
    void save() override;
    bool escapeAlwaysCancels() const override { return true; }

private:
    // What the dialog and its thread share; the thread keeps it alive.
    struct TShared {
        std::atomic<bool> dialogOpen{true};
        std::atomic<bool> refresh{false};
    };
    void showBalance(const QString& lastRequest, const QString& balance, const QString& text);
    void startThread();

    TXmlElement m_terminal;
    TXmlElement m_modem;
    bool m_phoneChanged = false;
    bool m_profileChanged = false;
    bool m_showing = false;
    int m_shownUpdates = 0;
    std::shared_ptr<TShared> m_shared = std::make_shared<TShared>();
    // Last: stopped before anything it reaches goes.
    std::unique_ptr<TWorkerThread> m_thread;
};

} // namespace zx

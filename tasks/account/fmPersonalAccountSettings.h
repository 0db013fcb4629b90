#pragma once

#include "tasks/account/PersonalAccountRules.h"

#include <QDialog>

#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;

namespace zx {

// "Настройки": the customer's requisites, a page for a firm and one for a
// person. It edits the requisites it is given in place; save sends the
// whole account document with them (request 1039) and raises what the
// request raised.
class TfmPersonalAccountSettings : public QDialog {
    Q_OBJECT
public:
    TfmPersonalAccountSettings(TAccountFields& regInfo, std::function<void()> save, QWidget* parent = nullptr);

    QRadioButton* rbLegal = nullptr;
    QRadioButton* rbNatural = nullptr;
    QStackedWidget* pages = nullptr;
    QLineEdit* edFirm = nullptr;
    QLineEdit* edINN = nullptr;
    QLineEdit* edKPP = nullptr;
    QPlainTextEdit* edLegalAddress = nullptr;
    QPlainTextEdit* edFactAddress = nullptr;
    QPlainTextEdit* edPostAddress = nullptr;
    QLineEdit* edDirectorAppointment = nullptr;
    QLineEdit* edDirectorFIO = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edMail = nullptr;
    QLineEdit* edFIO = nullptr;
    QPlainTextEdit* edPostAddress1 = nullptr;
    QPlainTextEdit* edLegalAddress1 = nullptr;
    QLineEdit* edPhone1 = nullptr;
    QLineEdit* edMail1 = nullptr;
    QLineEdit* edPassportNo = nullptr;
    QDateEdit* edPassportDate = nullptr;
    QLineEdit* edPassportSource = nullptr;

    bool dirty() const { return m_dirty; }
    bool isLegal() const;
    // The type switch as the user makes it.
    void setLegal(bool legal);
    // Leaving an address field fills the blank ones below it.
    void addressLeft(QPlainTextEdit* edit);
    // Writes the fields into the requisites and saves; false when the
    // request failed (shown; the dialog stays).
    bool save();
    void okClick();

    static bool execute(TAccountFields& regInfo, std::function<void()> save, QWidget* parent);
    using TRunner = std::function<bool(TfmPersonalAccountSettings&)>;
    static TRunner& runner();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    bool askClose();

    TAccountFields& m_reg;
    std::function<void()> m_save;
    bool m_dirty = false;
    bool m_loading = true;
    bool m_closing = false;
};

} // namespace zx

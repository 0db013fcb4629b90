#pragma once

#include <QDialog>

class QFormLayout;
class QLineEdit;

namespace zx {

// Asks for a user's new password twice ("Установка пароля пользователя").
class TfmUserPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfmUserPassword(QWidget* parent = nullptr);

    QString password() const;
    QLineEdit* ed1() const { return m_ed1; }
    QLineEdit* ed2() const { return m_ed2; }

    // Raises the message that keeps the dialog open; an empty password passes,
    // a character Windows-1251 lacks does not.
    static void validate(const QString& password, const QString& confirmation);

    void accept() override;

private:
    QLineEdit* m_ed1;
    QLineEdit* m_ed2;
};

// The password dialogs' parts: a masked edit in a row of the form, and the
// form put above OK/Cancel.
QLineEdit* AddPasswordRow(QWidget* dialog, QFormLayout* form, const char* name, const QString& caption);
void FinishPasswordDialog(QDialog* dialog, QFormLayout* form);

} // namespace zx

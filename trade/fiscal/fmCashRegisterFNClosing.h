#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace zx {

// "Закрытие архива ФН": the authorised person who closes the archive of a
// register's fiscal storage, by name and, if he likes, INN. OK keeps the
// dialog open until a name is given.
class TfmCashRegisterFNClosing : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNameLength = 64;
    static constexpr int kInnLength = 12;

    explicit TfmCashRegisterFNClosing(QWidget* parent = nullptr);

    void setPersonName(const QString& name);
    // Both trimmed.
    QString personName() const;
    QString personInn() const;

    QLineEdit* edName = nullptr;
    QLineEdit* edInn = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    void accept() override;
};

} // namespace zx

#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zx {

// Bytes 8, 11 and 12 of a log line back to TAB, LF and CR.
QString StepLogText(const QString& descr);

// "Запись лога задачи": one line of a task's log, read-only.
class TfmStepLog : public QDialog {
    Q_OBJECT
public:
    explicit TfmStepLog(QWidget* parent = nullptr);
    ~TfmStepLog() override;

    // type 1 is an error, anything else an event.
    void setRecord(const QString& stepName, int type, const QDateTime& dt, const QString& descr);

    // How the viewer is shown (tests answer it).
    static std::function<int(TfmStepLog&)>& execDialog();

    QLabel* imType = nullptr;
    QLabel* lbType = nullptr;
    QLineEdit* edStep = nullptr;
    QLineEdit* edDate = nullptr;
    QPlainTextEdit* mmDescr = nullptr;
    QPushButton* btClose = nullptr;
};

} // namespace zx

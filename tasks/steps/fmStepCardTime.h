#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

namespace zx {

// "Время запуска": the start times of a task, one "hh:mm" a line, kept in
// order; a time outside 00:00..23:59 is refused and stays in editing.
class TfmStepCardTime : public QDialog {
    Q_OBJECT
public:
    explicit TfmStepCardTime(QWidget* parent = nullptr);

    // The card's ", "-separated text into the list, sorted.
    void setTimesText(const QString& text);
    QStringList times() const;
    // "Добавить": an empty time, being edited.
    void addClick();
    // "Удалить": the current time, or the one being added.
    void deleteClick();
    // OK: the time being edited is stored, the list sorted. False (after
    // "Неверное время.") while a time is wrong; it is then edited again.
    bool acceptTimes();

    // Asks for the times of text; true with text replaced (sorted, no
    // repeats) when OK changed it. Tests answer the dialog.
    static bool editTimes(QWidget* parent, QString& text);
    static std::function<int(TfmStepCardTime&)>& execDialog();

    QListWidget* list = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void sortTimes();
};

} // namespace zx

#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

namespace zx {

// "Игнорируемые ошибки": the ignored errors on the left, the other errors
// of the current result on the right.
class TfmVmErrorIgnoredErrors : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmErrorIgnoredErrors(QWidget* parent = nullptr);

    void setIgnored(const QStringList& ignored);
    QStringList ignored() const;
    // The right list: the candidates not ignored already; the first item of
    // each list selected. The dialog calls it shortly after it shows.
    void fillOthers();

    // The errors the right list offers.
    std::function<QStringList()> Candidates;

    void moveLeft();      // "<"
    void moveRight();     // ">"
    void moveAllLeft();   // "<<"
    void moveAllRight();  // ">>"
    void swapLists();     // "<->"

    QListWidget* list1 = nullptr;
    QListWidget* list2 = nullptr;
    QPushButton* btLeft = nullptr;
    QPushButton* btRight = nullptr;
    QPushButton* btAllLeft = nullptr;
    QPushButton* btAllRight = nullptr;
    QPushButton* btSwap = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void moveSelected(QListWidget* from, QListWidget* to);
    static void moveAll(QListWidget* from, QListWidget* to);
    bool m_filled = false;
};

} // namespace zx

#pragma once

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace zx {

// "Экранные уведомления": which screen notifications the user gets, kept
// in the per-user settings; saving registers or removes the standing checks
// at once.
class TfmScreenNotificationSettings : public QDialog {
    Q_OBJECT
public:
    struct TSetting {
        const char* box;
        const char* caption;
        const char* key;
        bool def;
    };
    // The nine settings in the order the dialog shows them.
    static const std::vector<TSetting>& settings();

    explicit TfmScreenNotificationSettings(QWidget* parent = nullptr);
    ~TfmScreenNotificationSettings() override;

    // The dialog exists.
    static bool isOpen();
    // Opens the dialog modally, unless it is open already.
    static void showDialog();
    // How the modal run happens (tests answer it).
    static std::function<int(TfmScreenNotificationSettings&)>& execDialog();

    QCheckBox* box(const char* name) const;
    bool dirty() const { return m_dirty; }
    // Writes every value to the settings store and registers the checks.
    void save();

    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

    void done(int result) override;

private:
    std::vector<QCheckBox*> m_boxes;
    bool m_dirty = false;
};

} // namespace zx

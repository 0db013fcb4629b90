#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace zx {

class TJTransport;
class TfmManager;

// "Загрузка настроек ТА": the template and the parts of it to load into a
// service document. The template chosen last is offered again, per user and
// server; one that is gone from the server counts as not chosen.
class TfmVmStgTemplDialog : public QDialog {
    Q_OBJECT
public:
    // connection: for the template's name; manager: the per-user settings
    // (none: nothing remembered).
    TfmVmStgTemplDialog(TJTransport* connection, TfmManager* manager, QWidget* parent = nullptr);

    int templateId() const { return m_templateId; }
    void setTemplate(int id, const QString& name);

    QLineEdit* edTemplate = nullptr;
    QToolButton* btChoose = nullptr;
    QToolButton* btOpen = nullptr;
    QCheckBox* chbNomenclature = nullptr;
    QCheckBox* chbFiller = nullptr;
    QCheckBox* chbReceipt = nullptr;
    QCheckBox* chbPrice = nullptr;
    QCheckBox* chbTokenPrice = nullptr;

    void chooseClick();
    void openClick();
    void btOkClick();

    static QString settingsClass();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TJTransport* m_connection;
    TfmManager* m_manager;
    int m_templateId = 0;
};

} // namespace zx

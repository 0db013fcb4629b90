#pragma once

#include "core/wire/JValue.h"

#include <QDialog>
#include <QLocale>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TDataSet;

// The ending rest of one cash storage as the operator found it: what is
// missing or over is taken into stock as the storage's posting.
class TfmDocServiceCashRest : public QDialog {
    Q_OBJECT
public:
    // storages: the money page's storages table on the storage's row (id,
    // name, posting, end_amount); startText: the edit's first text.
    TfmDocServiceCashRest(QWidget* parent, TDataSet& storages, const QString& startText);

    // The storage's top label by its id.
    static QString promptFor(const QString& storageId);
    // The text read as a number in the locale; 0 for an empty text, nothing
    // when it is no number.
    static std::optional<double> readRest(const QString& text, const QLocale& locale);
    // The posting that makes the ending rest the typed one: to 4 places, a
    // half to the even neighbour, exactly 0 as null.
    static TJValue postingFor(const TJValue& posting, double endAmount, double typedRest);

    // Applies the edit to the row; false when the text is no number (the
    // message was shown and the edit has the focus).
    bool apply();
    bool changed() const { return m_changed; }

    QLabel* lbPrompt = nullptr;
    QLabel* lbNote = nullptr;
    QLabel* lbRest = nullptr;
    QLineEdit* edRest = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void okClick();

    TDataSet& m_storages;
    bool m_changed = false;
};

} // namespace zx

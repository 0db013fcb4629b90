#pragma once

#include "mainwindow/MainServices.h"

#include <QDateTime>

class QLineEdit;

namespace zx {

// "Запрет редактирования документов": the date up to which the server
// refuses changes of documents (setting 1008) and the one up to which the
// exchange plans load nothing (setting 5), read and written together.
class TfmEditingProhibitionDate : public TParamsDialog {
    Q_OBJECT
public:
    explicit TfmEditingProhibitionDate(TJTransport& connection, QWidget* parent = nullptr);

    // An editor's text as a date and time of the user's locale; an empty text
    // is none (invalid); zx::Error when it is no date.
    static QDateTime typedDate(const QString& text);

    QLineEdit* edDate = nullptr;
    QLineEdit* edLoadingDate = nullptr;

protected:
    void load() override;
    void save() override;
};

} // namespace zx

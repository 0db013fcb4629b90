#pragma once

#include <QObject>
#include <QString>

namespace zx {

class TFmInterface;
class TJClient;
struct TFmCreateArgs;
struct TFmMenuArgs;

// The statement of the snack report: per posted service document of the
// period and goods item, what the snack cells took in and gave out. index is
// the name of the documents' index on their date, fk the name of the lines'
// key to their document; the server plans the inner joins by them.
QString snackLoadingFrom(const QString& index, const QString& fk);

// The snack loading and withdrawal report, read only; a row opens its
// service document.
class TSnackLoadingInterfaces : public QObject {
    Q_OBJECT
public:
    TSnackLoadingInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiSnackLoadingAndImpressment = nullptr;

private:
    void fiSnackLoadingAndImpressmentFormCreate(TFmCreateArgs& a);
    void fiSnackLoadingAndImpressmentMenuEdit(TFmMenuArgs& a);

    TJClient* m_connection;
};

} // namespace zx

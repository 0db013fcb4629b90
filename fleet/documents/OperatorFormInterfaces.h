#pragma once

#include <QObject>
#include <QString>

namespace zx {

class TDataSet;
class TFmInterface;
class TfmCard;
struct TFmButtonColumnArgs;
struct TFmCreateArgs;
struct TFmTableArgs;

// The service forms operators send from the handheld: a list and a card that
// shows the form's XML as readable pages. The server alone writes them; the
// user may change only the date.
class TOperatorFormInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TOperatorFormInterfaces(QObject* owner);

    TFmInterface* fiDocOperatorForm = nullptr;
    TFmInterface* fiDocOperatorFormCard = nullptr;

    static const QString& pageProducts();
    static const QString& pageMaterials();
    static const QString& pageNote();
    static const QString& pageDocuments();

    // Fills the header's form fields and both pages from the record's XML,
    // as read from the server: nothing counts as a change. Raises the
    // reading error with everything restored.
    static void fillFromXml(TfmCard& card);

private:
    void fiDocOperatorFormFormCreate(TFmCreateArgs& a);
    void fiDocOperatorFormCardFormCreate(TFmCreateArgs& a);
    void fiDocOperatorFormCardAfterRefresh(TFmTableArgs& a);
    void fiDocOperatorFormCardButtonColumnClick(TFmButtonColumnArgs& a);
};

} // namespace zx

#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

namespace zx {

class TFmInterface;
class TfmCard;
struct TFmActionArgs;
struct TFmCreateArgs;
struct TFmFieldChangeArgs;

// A task type's icon stands in grids beside the type's name: a picture
// wider or taller than 16 points is refused.
constexpr int kCrmTaskTypeIconMax = 16;
bool crmTaskTypeIconFits(const QImage& image);
// What the type card says when it clears a picture too large.
QString crmTaskTypeIconTooLargeText();

// Puts a picture (the bytes of a picture file, empty to clear) into the
// icon of the type card, as its row's menu does; the card's check runs on
// the assignment.
void assignCrmTaskTypeIcon(TfmCard& typeCard, const QByteArray& bytes);

// Takes a new task for the client of a client card: refused for a card not
// saved yet; else the task card opens with the client and the client's main
// contact person (else the one the contact persons' page stands on).
void createCrmTaskForClient(TfmCard* clientCard);

// The CRM's lists and their cards: the tasks the user may see, the task
// types with their icon, category and standard wordings, the categories,
// and the contact persons of the clients the user may see.
class TCrmListInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCrmListInterfaces(QObject* owner, TFmInterface* taskCard);

    TFmInterface* fiCrmTask = nullptr;
    TFmInterface* fiCrmTaskType = nullptr;
    TFmInterface* fiCrmTaskTypeCard = nullptr;
    TFmInterface* fiCrmTaskCategory = nullptr;
    TFmInterface* fiCrmTaskCategoryCard = nullptr;
    TFmInterface* fiContactPerson = nullptr;
    TFmInterface* fiContactPersonCard = nullptr;

    static const QString& actionCreateTask();

    static void fiCrmTaskFormCreate(TFmCreateArgs& a);
    static void fiCrmTaskTypeFormCreate(TFmCreateArgs& a);
    static void fiCrmTaskTypeCardFormCreate(TFmCreateArgs& a);
    static void fiCrmTaskCategoryFormCreate(TFmCreateArgs& a);
    static void fiCrmTaskCategoryCardFormCreate(TFmCreateArgs& a);
    static void fiContactPersonFormCreate(TFmCreateArgs& a);
    static void fiContactPersonCardFormCreate(TFmCreateArgs& a);
    static void fiContactPersonCardActionClick(TFmActionArgs& a);
    // The picture assigned to the type card's icon row.
    static void checkCrmTaskTypeIcon(TFmFieldChangeArgs& a);
};

} // namespace zx

#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// Machine settings templates ("Шаблоны настроек ТА"): a named set of the new
// settings a service document leaves in a machine, edited in a list and a
// card, made from a stored service document and loaded into an open one.
class TVmStgTemplInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    explicit TVmStgTemplInterfaces(QObject* owner);

    TFmInterface* fiVMStgTempl = nullptr;
    TFmInterface* fiVMStgTemplCard = nullptr;

    static QString pageAssortment();
    static QString pageIngredients();
    static constexpr int kContainerCount = 17;

    static void fiVMStgTemplFormCreate(TFmCreateArgs& a);
    static void fiVMStgTemplCardFormCreate(TFmCreateArgs& a);
    static void fiVMStgTemplCardAfterRefresh(TFmTableArgs& a);
    static void fiVMStgTemplCardFieldChange(TFmFieldChangeArgs& a);
    static void fiVMStgTemplCardPageChanging(TFmPageChangingArgs& a);

    // Fills the open template card with the new settings of a stored
    // service document: name and token price from its header, cells matched
    // by (cell, isSnack), containers by container_no; nothing is removed.
    static void loadTemplateFromServiceDoc(TfmCard& card, qint64 docId);
    // The recipe columns of "Ассортимент" take the container types of
    // "Ингредиенты" as captions; a container without a type keeps
    // "Контейнер N".
    static void setTemplateContainerCaptions(TfmCard& card);
    // Loads the chosen parts of a template into an open service card; only
    // the card changes, nothing is stored until the user saves it.
    static void loadSettingsFromTemplate(TfmCard& serviceCard, int templateId, bool tokenPrice, bool prices,
                                         bool recipes, bool ingredients, bool assortment);
};

} // namespace zx

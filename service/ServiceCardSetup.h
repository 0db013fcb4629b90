#pragma once

#include <QString>

namespace zx {

class TDataSet;
class TFmInterface;
class TfmCard;

// The service card fitted to its machine and kept consistent around its
// loads and saves: consumables lines checked before they are saved, the
// buttons of the grid, pages, bands and columns by machine kind, the recipe
// columns named after the containers.
class TServiceCardSetup {
public:
    // Raises the first failed check of a consumables line: container 1-17,
    // a unit for a priced posting of the old or new material and for a
    // loading.
    static void checkConsumableLine(const TDataSet& line);
    // The card's before-post: a blank note is none; consumables lines typed
    // by the user are checked.
    static void beforePost(TfmCard& card, TDataSet* table);
    static void buttonColumnClick(TfmCard& card, TDataSet* table, const QString& fieldName);
    // After every load: the settings page's sums, the set-up by machine kind,
    // the container captions, the cells in order, the operator's note tab,
    // and the settings page showing the sales lines again.
    static void afterRefresh(TfmCard& card);
    // Tabs, bands and the user's cell numbers as the machine's kind and
    // model have them.
    static void setupByVmKind(TfmCard& card);
    static void setContainerCaptions(TfmCard& card);
    static void pageChanging(TfmCard& card);
};

// Binds the handlers to the card after whatever it already has, and fills
// the header rules' machine-kind set-up.
void bindServiceCardSetup(TFmInterface* card);

} // namespace zx

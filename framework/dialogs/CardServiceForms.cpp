/*
 * Runs the start-up registration of the card service forms, a plain sequence of three calls
 * without conditions.
 */
#include "framework/dialogs/CardServiceForms.h"

#include "framework/dialogs/fmDocSubordination.h"
#include "framework/dialogs/fmID.h"
#include "framework/dialogs/fmPictureCard.h"

namespace zx {

void RegisterCardServiceForms()
{
    TfmPictureCard::registerClass();
    TfmDocSubordination::registerClass();
    TfmID::install();
}

} // namespace zx

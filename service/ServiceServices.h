#pragma once

#include <functional>

class QWidget;

namespace zx {

class TInternalFrame;

// What other subsystems use of the machine service documents. They include
// this header and nothing else of service/.

// Registers the service document windows with the main window's installer
// registry; called once before the main window is made.
void InstallServiceSubsystem();

// The money page "ДС" of the service card is another unit's frame: until it
// registers its factory the page stays empty. An empty function clears.
using TDocServiceCashFrameFactory = std::function<TInternalFrame*(QWidget* parent)>;
void setDocServiceCashFrameFactory(TDocServiceCashFrameFactory factory);
const TDocServiceCashFrameFactory& docServiceCashFrameFactory();

} // namespace zx

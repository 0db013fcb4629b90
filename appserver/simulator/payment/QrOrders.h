#pragma once

#include "appserver/simulator/KernelSimulator.h"
#include "core/wire/JValue.h"

#include <cstdint>
#include <vector>

namespace zx {

class TFbDatabase;

// Orders paid by QR code through a terminal's outside payment system: the
// terminal issues a code, the buyer pays it or lets it lapse, and the paid
// order is dispensed, or refunded with the machine's error when the vend
// failed. Statuses as tbSbpPaymentStatus numbers them.
enum class TQrOrderStatus { Issued = 1, Paid = 2, Dispensed = 3, Refunded = 4, Cancelled = 5 };

// What a tick does to the orders at now: terminals on line with an outside
// system and a machine issue new codes now and then, and every open order
// moves on a step or waits. The draws are the seed's and the tick's alone.
std::vector<TKernelSimulator::TDeviceAction> QrOrdersOfTick(TFbDatabase& db, const TJValue& now, uint32_t seed,
                                                            qint64 tick);

} // namespace zx

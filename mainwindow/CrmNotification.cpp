#include "mainwindow/CrmNotification.h"

namespace zx {

TCrmNotification::TCrmNotification(const TJClient* connection)
    : m_worker(connection, [](TWorkerThread& worker) {
          while (worker.sleepMs(TWorkerThread::kSleepStepMs)) {
          }
      })
{
}

TCrmNotification::~TCrmNotification()
{
    m_worker.terminate();
    m_worker.waitFor();
}

} // namespace zx

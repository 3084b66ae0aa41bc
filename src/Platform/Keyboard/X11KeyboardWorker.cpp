#include "Platform/Keyboard/X11KeyboardWorker.h"

#include "Support/Worker.h"

#include <QString>

namespace vantro {

std::shared_ptr<Worker> x11KeyboardWorker()
{
    // Held by its users only: once the last of them is gone, so is the worker.
    static std::weak_ptr<Worker> shared;
    std::shared_ptr<Worker> worker = shared.lock();
    if (!worker) {
        worker = std::make_shared<Worker>(QStringLiteral("paste keys"));
        shared = worker;
    }
    return worker;
}

} // namespace vantro

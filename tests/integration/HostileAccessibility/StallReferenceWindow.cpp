// A plain Qt window that measures its own main thread as the hostile suite measures the product's:
// started beside it, on the same processors, it tells how long a gap the machine alone makes.
// Shows its window, prints "READY", measures for the milliseconds given, then prints
// "GAP <longest> <unhindered>" (without the time it only waited for a processor) and quits.
#include "support/StallMeter.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int measured = argc > 1 ? std::atoi(argv[1]) : 5000;
    QWidget window;
    window.setWindowTitle(QStringLiteral("stall reference"));
    window.resize(240, 120);
    window.show();
    std::optional<vantro::test::StallMeter> meter;
    QTimer::singleShot(0, &window, [&] {
        meter.emplace();
        std::printf("READY\n");
        std::fflush(stdout);
        QTimer::singleShot(measured, &window, [&] {
            std::printf("GAP %lld %lld\n", static_cast<long long>(meter->longest()),
                static_cast<long long>(meter->unhindered()));
            std::fflush(stdout);
            application.quit();
        });
    });
    return application.exec();
}

// SPDX-License-Identifier: MIT
#include "Unit1.h"
#include "application.h"
#include "quirks.h"

#include <QApplication>

// Sets environment variables before QApplication starts and reads them, then shows the window and
// runs the event loop.
int main(int argc, char* argv[]) {
    autoapp::quirks::chooseDesktopPlatform(argc, argv);
    autoapp::quirks::keepGtkOffTheAccessibilityBus();
    QApplication application(argc, argv);
    autoapp::initialiseApplication();
    // Declared after application, so destroyed before it, as Qt widgets must be.
    TForm1 Form1;
    autoapp::quirks::showMainWindow(&Form1);
    return QApplication::exec();
}

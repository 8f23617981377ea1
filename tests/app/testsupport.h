// SPDX-License-Identifier: MIT
#pragma once

#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QTest>

#include <memory>

// The tank label's warning colours; above 10 % it shows the system's button face.
inline const QColor kRed(255, 0, 0);
inline const QColor kYellow(255, 255, 0);
inline QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

// A window as at program start, with no current car, shown; when 'activate' is set it is also the
// active window, which the first focus and the focus after a dialog depend on.
inline bool openFreshWindow(std::unique_ptr<TForm1>& form, bool activate = true) {
    Auto.reset();
    form = std::make_unique<TForm1>();
    form->show();
    if (!activate) {
        return QTest::qWaitForWindowExposed(form.get());
    }
    QApplication::setActiveWindow(form.get());
    return QTest::qWaitForWindowActive(form.get());
}

inline void closeWindow(std::unique_ptr<TForm1>& form) {
    form.reset();
    Auto.reset();
}

// Runs a Qt Test object in a started application with German regional settings, whatever the
// machine's, so the decimal separator is ",".
template <typename Test> int runWithGermanSettings(int argc, char* argv[]) {
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    QApplication application(argc, argv);
    autoapp::initialiseApplication();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// SPDX-License-Identifier: MIT
#pragma once

#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// QTRY_VERIFY and QTRY_COMPARE: the condition is given up to 5 s, while events are processed, and
// then checked. Qt 6.8's own macros narrow their std::chrono timeout to int at every use, which
// -Wconversion reports in the test's code; QTest::qWaitFor waits the same 5 s by default.
#define AUTO_TRY_VERIFY(expr)                                                                      \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return static_cast<bool>(expr); }));               \
        QVERIFY(expr);                                                                             \
    } while (false)
#define AUTO_TRY_COMPARE(expr, expected)                                                           \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return (expr) == (expected); }));                  \
        QCOMPARE(expr, expected);                                                                  \
    } while (false)

// The tank label's warning colours; above 10 % it shows the system's button face.
inline const QColor kRed(255, 0, 0);
inline const QColor kYellow(255, 255, 0);
inline QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

// The buttons are bound to their handlers by name when the form is set up (Unit1.ui). A handler
// renamed in the code but not in the form still builds, and the button does nothing; Qt says so
// only in a warning, which this turns into a failure of the running test. Qt forgets the pattern
// after each test function, so it is set again for each.
inline void failOnBrokenConnections() {
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(QObject::(dis)?connect|QMetaObject::connectSlotsByName)")));
}

// A window as at program start, with no current car, shown; when 'activate' is set it is also the
// active window, which the first focus and the focus after a dialog depend on.
inline bool openFreshWindow(std::unique_ptr<TForm1>& form, bool activate = true) {
    failOnBrokenConnections();
    Auto.reset();
    form = std::make_unique<TForm1>();
    form->show();
    if (!activate) {
        return QTest::qWaitForWindowExposed(form.get());
    }
    // Asked of the window system, as a user's click would, and granted once it answers.
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
}

// Closes the window and drops the car; false, with a failure logged, when the test left another
// window open, which is closed too so it cannot take the next test's clicks.
inline bool closeWindow(std::unique_ptr<TForm1>& form) {
    form.reset();
    Auto.reset();
    QStringList left;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            left << QString::fromLatin1(window->metaObject()->className());
            window->close();
        }
    }
    return QTest::qVerify(left.isEmpty(), "no window left open",
                          qPrintable(left.join(QStringLiteral(", "))), __FILE__, __LINE__);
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

// SPDX-License-Identifier: MIT
// Starts the real window ("auto"), a bare Qt window of the same size with one label ("text", the
// baseline: any window with text pays for the font system), or the same window empty ("floor"),
// and reports on standard output the moment the first frame has been painted. The driver
// (run-startup.py) measures the time from process start to that line and the process's peak memory.
#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Reports once the widget's first paint has been handled; the report is queued behind the paint
// so that it comes after the frame has been flushed to the window.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    const bool real = argc > 1 && std::strcmp(argv[1], "auto") == 0;
    const bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
    QApplication application(argc, argv);
    FirstPaint firstPaint;
    std::unique_ptr<QWidget> window;
    if (real) {
        autoapp::initialiseApplication();
        window = std::make_unique<TForm1>();
    } else {
        window = std::make_unique<QWidget>();
        window->resize(396, 383);
        if (text) {
            new QLabel(QStringLiteral("Auto"), window.get());
        }
    }
    window->installEventFilter(&firstPaint);
    window->show();
    return QApplication::exec();
}

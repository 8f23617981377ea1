// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <source_location>

class QWidget;

// Answers the real modal dialogs of a command, one after the other, as a user would: by typing
// and pressing keys, once the dialog has the focus. Each dialog that opens is recorded with what
// its answer did; the next queued answer is applied to it, or the answer given to otherwise().
// A dialog without an answer is recorded and dismissed, and one that its answer left open is
// closed, so a test never hangs; finish() reports both.
class DialogDriver : public QObject {
    Q_OBJECT

public:
    struct Seen {
        QString kind;  // "prompt", "question", "message", "error"
        QString title; // window caption
        QString text;  // prompt or message text
        bool operator==(const Seen&) const = default;
        // How Qt Test prints a dialog when a comparison fails.
        friend char* toString(const Seen& seen);
    };
    // What the answer did to the dialog.
    struct Outcome {
        bool closed = false;   // closed by the answer, before the answer returned
        bool accepted = false; // a prompt's "OK", or the "OK" of a message box
        QString text;          // a prompt's line as the dialog closed
    };
    using Answer = std::function<void(QWidget* dialog)>;

    // interval: how often it looks for a new dialog while a command runs.
    explicit DialogDriver(std::chrono::milliseconds interval = std::chrono::milliseconds(5));

    DialogDriver& type(const QString& text); // replaces the selected default, then Enter
    DialogDriver& cancel();                  // Esc
    DialogDriver& acknowledge();             // Enter on a message or error box
    DialogDriver& confirmOk();               // clicks "OK" of the confirmation
    DialogDriver& confirmCancel();           // clicks "Abbrechen" of the confirmation
    DialogDriver& then(Answer answer);       // anything else
    // The answer to every dialog that comes once the queued answers are used up.
    DialogDriver& otherwise(Answer answer);

    QList<Seen> seen;
    QList<Outcome> outcomes; // one for each entry of seen

    // Stops watching, so that a later command's dialogs are left to a later driver. What went
    // wrong: a queued answer not used, a dialog without an answer, a dialog its answer left
    // open; empty if nothing did.
    [[nodiscard]] QString stop();
    // stop(), and false with the reason logged as a failure of the running test if something
    // went wrong or a check inside an answer failed.
    [[nodiscard]] bool finish(std::source_location where = std::source_location::current());

private:
    void poll();

    std::deque<Answer> answers_;
    Answer otherwise_;
    int unanswered_ = 0;
    int leftOpen_ = 0;
    QTimer timer_;
    // Guarded: consecutive dialogs on the stack often reuse the same address.
    QPointer<QWidget> current_;
};

// Types text into a widget key by key, also characters beyond Latin-1.
void typeText(QWidget* widget, const QString& text);

// Clicks the dialog's visible button with this caption; a failure of the running test if there
// is none.
void clickButton(QWidget* dialog, const QString& caption);

// Describes a dialog in the terms of DialogDriver::Seen.
DialogDriver::Seen describeDialog(QWidget* dialog);

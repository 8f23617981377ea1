// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <source_location>

class QWidget;

// Answers the real modal dialogs of a command, one after the other, as a user would: by typing
// and pressing keys. Each dialog that opens is recorded; the next queued answer is applied to it.
// A dialog for which no answer is queued is recorded and dismissed, so a test never hangs.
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
    using Answer = std::function<void(QWidget* dialog)>;

    DialogDriver();

    DialogDriver& type(const QString& text); // replaces the selected default, then Enter
    DialogDriver& cancel();                  // Esc
    DialogDriver& acknowledge();             // Enter on a message or error box
    DialogDriver& confirmOk();               // clicks "OK" of the confirmation
    DialogDriver& confirmCancel();           // clicks "Abbrechen" of the confirmation
    DialogDriver& then(Answer answer);       // anything else

    QList<Seen> seen;

    // Stops watching, so that a later command's dialogs are left to a later driver. False, with
    // the reason logged as a failure of the running test, when a queued answer was not used, a
    // dialog came without one, or a check inside an answer failed.
    [[nodiscard]] bool finish(std::source_location where = std::source_location::current());

private:
    void poll();

    std::deque<Answer> answers_;
    int unanswered_ = 0;
    QTimer timer_;
    // Guarded: consecutive dialogs on the stack often reuse the same address.
    QPointer<QWidget> current_;
};

// Types text into a widget key by key, also characters beyond Latin-1.
void typeText(QWidget* widget, const QString& text);

// Describes a dialog in the terms of DialogDriver::Seen.
DialogDriver::Seen describeDialog(QWidget* dialog);

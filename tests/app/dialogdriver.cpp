// SPDX-License-Identifier: MIT
#include "dialogdriver.h"

#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <memory>

void typeText(QWidget* widget, const QString& text) {
    // QTest::keyClicks handles Latin-1 only; other characters arrive as key events carrying
    // their text, one code point at a time, as an input method would deliver them.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (character.at(0).unicode() < 0x80) {
            QTest::keyClick(widget, character.at(0).toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
        }
        i += length;
    }
}

DialogDriver::Seen describeDialog(QWidget* dialog) {
    DialogDriver::Seen seen;
    seen.title = dialog->windowTitle();
    if (auto* prompt = qobject_cast<autoapp::PromptDialog*>(dialog)) {
        seen.kind = QStringLiteral("prompt");
        seen.text = prompt->label()->text();
    } else if (auto* box = qobject_cast<autoapp::MessageDialog*>(dialog)) {
        switch (box->kind()) {
        case autoapp::MessageDialog::Kind::Question:
            seen.kind = QStringLiteral("question");
            break;
        case autoapp::MessageDialog::Kind::Error:
            seen.kind = QStringLiteral("error");
            break;
        case autoapp::MessageDialog::Kind::Message:
            seen.kind = QStringLiteral("message");
            break;
        }
        // As read: the invisible break hints that let a long word wrap are not part of it.
        seen.text = box->label()->text().remove(QChar(0x200B));
    } else {
        // Not one of the program's dialogs: what it says, for the failure it causes to show.
        seen.kind = QString::fromLatin1(dialog->metaObject()->className());
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisibleTo(dialog) && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        seen.text = texts.join(QLatin1Char('\n'));
    }
    return seen;
}

char* toString(const DialogDriver::Seen& seen) {
    return QTest::toString(QStringLiteral("%1 [%2] \"%3\"").arg(seen.kind, seen.title, seen.text));
}

DialogDriver::DialogDriver(std::chrono::milliseconds interval) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &DialogDriver::poll);
    timer_.start();
}

DialogDriver& DialogDriver::then(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

DialogDriver& DialogDriver::type(const QString& text) {
    return then([text](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        QVERIFY(edit != nullptr);
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

DialogDriver& DialogDriver::cancel() {
    return then([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
}

DialogDriver& DialogDriver::acknowledge() {
    return then([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
}

DialogDriver& DialogDriver::otherwise(Answer answer) {
    otherwise_ = std::move(answer);
    return *this;
}

void clickButton(QWidget* dialog, const QString& caption) {
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == caption && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + caption));
}

DialogDriver& DialogDriver::confirmOk() {
    return then([](QWidget* dialog) { clickButton(dialog, QStringLiteral("OK")); });
}

DialogDriver& DialogDriver::confirmCancel() {
    return then([](QWidget* dialog) { clickButton(dialog, QStringLiteral("Abbrechen")); });
}

void DialogDriver::poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    // A user types only once the dialog has the focus: activation arrives as a separate event
    // after the dialog is shown, and a slow build (sanitizers, a loaded machine) lets a poll fall
    // between the two, where key clicks would go nowhere. Under Wine the keyboard focus follows
    // the activation later still, through the X server: until then it stays in the window the
    // dialog was opened from.
    if (dialog == nullptr || dialog == current_ || !dialog->isVisible() ||
        !dialog->isActiveWindow()) {
        return;
    }
    if (const QWidget* focus = QApplication::focusWidget();
        focus != nullptr && focus->window() != dialog) {
        return;
    }
    current_ = dialog;
    seen.append(describeDialog(dialog));
    outcomes.append(Outcome{});
    const qsizetype index = outcomes.size() - 1;
    if (auto* asDialog = qobject_cast<QDialog*>(dialog)) {
        connect(
            asDialog, &QDialog::finished, this,
            [this, asDialog, index](int result) {
                Outcome& outcome = outcomes[index];
                outcome.accepted = result == QDialog::Accepted;
                if (auto* edit = asDialog->findChild<QLineEdit*>()) {
                    outcome.text = edit->text();
                }
            },
            Qt::SingleShotConnection);
    }
    Answer answer;
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    } else if (otherwise_) {
        answer = otherwise_;
    } else {
        ++unanswered_;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return;
    }
    answer(dialog);
    // Every answer acts at once (a click, a key), so the dialog it closes has closed by now.
    outcomes[index].closed = !current_ || !current_->isVisible();
    if (!outcomes[index].closed) {
        // A failed check inside the answer returned early, or the answer did not close it;
        // close it so the command ends and finish() can report it.
        leftOpen_ += QTest::currentTestFailed() ? 0 : 1;
        QMetaObject::invokeMethod(current_, "reject", Qt::QueuedConnection);
    }
}

QString DialogDriver::stop() {
    timer_.stop();
    QString problem;
    if (!answers_.empty()) {
        problem = QStringLiteral("%1 queued answer(s) not used").arg(answers_.size());
    } else if (unanswered_ > 0) {
        problem = QStringLiteral("%1 dialog(s) came without an answer").arg(unanswered_);
    } else if (leftOpen_ > 0) {
        problem = QStringLiteral("%1 dialog(s) still open after their answer").arg(leftOpen_);
    }
    if (!problem.isEmpty()) {
        QStringList dialogs;
        for (const Seen& dialog : seen) {
            dialogs << QString::fromUtf8(std::unique_ptr<char[]>(toString(dialog)).get());
        }
        problem += QStringLiteral("; dialogs seen: ") + dialogs.join(QStringLiteral(", "));
    }
    return problem;
}

bool DialogDriver::finish(std::source_location where) {
    const QString problem = stop();
    if (!problem.isEmpty()) {
        QTest::qFail(qPrintable(problem), where.file_name(), static_cast<int>(where.line()));
        return false;
    }
    return !QTest::currentTestFailed();
}

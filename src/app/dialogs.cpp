// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QValidator>

namespace autoapp {
namespace {

constexpr int kMaxInputLength = 255;

// The length limit counts UTF-16 code units, so a character beyond the Basic Multilingual Plane
// (an emoji) typed or pasted at the limit would be cut in half and read as "?". Halves are
// dropped instead: the line only ever holds characters the user typed whole.
class WholeCharacters : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override {
        for (qsizetype i = 0; i < input.size();) {
            if (input.at(i).isHighSurrogate() && i + 1 < input.size() &&
                input.at(i + 1).isLowSurrogate()) {
                i += 2;
            } else if (input.at(i).isSurrogate()) {
                input.remove(i, 1);
                position -= position > i ? 1 : 0;
            } else {
                ++i;
            }
        }
        return Acceptable;
    }
};

QPointer<QWidget> dialogOwner;

QScreen* currentScreen() {
    if (dialogOwner) {
        return dialogOwner->screen();
    }
    if (QWidget* window = QApplication::activeWindow()) {
        return window->screen();
    }
    return QGuiApplication::primaryScreen();
}

// A dialog with an owner would be centred on that window; ours stand in the middle of the screen.
// The position is set while the dialog is shown but not yet mapped, once it knows its size (a
// message box computes it only then), and as an explicit position, so that window managers keep
// it rather than placing the dialog themselves.
template <typename Dialog> class ScreenCentred : public Dialog {
public:
    ScreenCentred() : Dialog(dialogOwner.data()) {}

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        if (QScreen* screen = currentScreen()) {
            const QRect area = screen->availableGeometry();
            this->move(area.center() - this->rect().center());
        }
    }
};

// Message texts wrap at half the screen's width, however long they are; a word longer than that
// is broken where it has to be, so no character is cut off. Screen readers get the exact text.
void limitTextWidth(QMessageBox& box) {
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setWordWrap(true);
        if (QScreen* screen = currentScreen()) {
            const int width = screen->availableGeometry().width() / 2;
            label->setMaximumWidth(width);
            const QString text = label->text();
            const QString breakable = breakableText(text, label->fontMetrics(), width);
            if (breakable != text) {
                label->setText(breakable);
                label->setAccessibleName(text);
            }
        }
    }
}

// Our texts are data, never markup: a model named "<b>" must show as typed.
void prepareBox(QMessageBox& box, const QString& title, const QString& text) {
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    limitTextWidth(box);
}

// A box with the application title and one "OK" that Enter and Esc both press.
void showOkBox(QMessageBox::Icon icon, const QString& text) {
    ScreenCentred<QMessageBox> box;
    prepareBox(box, QCoreApplication::applicationName(), text);
    box.setIcon(icon);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void setDialogOwner(QWidget* window) {
    dialogOwner = window;
}

QString inputPrompt(const QString& caption, const QString& prompt, const QString& defaultText) {
    ScreenCentred<QInputDialog> dialog;
    // Qt replaces an empty title by the application's name; a blank is what an empty one shows.
    dialog.setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    // The line edit exists only once a text value has been set.
    dialog.setTextValue(defaultText);
    auto* edit = dialog.findChild<QLineEdit*>();
    if (edit != nullptr) {
        edit->setMaxLength(kMaxInputLength);
        edit->setValidator(new WholeCharacters(edit));
        edit->setText(defaultText.left(kMaxInputLength));
        edit->selectAll();
        edit->setFocus();
    }
    if (auto* label = dialog.findChild<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // A fixed dialog frame: the user cannot resize it.
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    if (dialog.exec() == QDialog::Accepted && edit != nullptr) {
        return edit->text();
    }
    return defaultText;
}

bool confirm(const QString& message) {
    ScreenCentred<QMessageBox> box;
    prepareBox(box, QStringLiteral("Bestätigung"), message);
    box.setIcon(QMessageBox::Question);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

void showMessageBox(const QString& text) {
    showOkBox(QMessageBox::NoIcon, text);
}

void showErrorBox(const QString& text) {
    showOkBox(QMessageBox::Critical, withPeriod(text));
}

QString breakableText(const QString& text, const QFontMetrics& metrics, int width) {
    constexpr QChar kBreakHint(0x200B); // ZERO WIDTH SPACE: a break opportunity, never drawn
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        const bool space = text.at(start).isSpace();
        while (end < text.size() && text.at(end).isSpace() == space) {
            ++end;
        }
        const QString run = text.mid(start, end - start);
        if (space || metrics.horizontalAdvance(run) <= width) {
            result += run;
        } else {
            // Between whole characters only: never inside a surrogate pair or before an accent.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
            qsizetype from = 0;
            for (qsizetype to = graphemes.toNextBoundary(); to > 0;
                 to = graphemes.toNextBoundary()) {
                if (from > 0) {
                    result += kBreakHint;
                }
                result += run.mid(from, to - from);
                from = to;
            }
        }
        start = end;
    }
    return result;
}

QString withPeriod(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    const QList<uint> codes = text.right(2).toUcs4();
    return codes.back() > u'.' ? text + QLatin1Char('.') : text;
}

} // namespace autoapp

// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include "desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>
#include <limits>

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
        centre();
    }

    void centre() {
        if (QScreen* screen = currentScreen()) {
            const QRect area = screen->availableGeometry();
            this->move(area.center() - this->rect().center());
        }
    }
};

// A title bar shows the caption in the window manager's title font, next to an icon and up to
// three buttons. Qt cannot ask the window manager for either, so the need is estimated: the
// caption in the desktop's title font (QFontDatabase::TitleFont, the application font where the
// platform names none) plus 112 px for the decoration, assumed to be four 24 px squares (icon and
// three buttons) and 8 px of padding on each side, about what Openbox's default theme draws at
// 1x. sway draws no buttons but a monospace caption, wider than the title font; the allowance is
// assumed to cover the difference for captions as short as this program's.
constexpr int kDecorationAllowance = 4 * 24 + 2 * 8;

int captionWidth(const QString& caption) {
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    return title.horizontalAdvance(captionAsShown(caption)) + kDecorationAllowance;
}

// The width a label lays its text out in: its contents less its margin and indent.
int textWidth(const QLabel& label) {
    int width = label.contentsRect().width() - 2 * label.margin();
    if (label.indent() > 0) {
        width -= label.indent();
    }
    return width;
}

// The program's message boxes. Qt sizes a box itself, from the screen and the text, whenever its
// layout changes: at most 1000 px wide on a large screen, half the screen for long texts. Only
// after that is known can a word be too wide for the label, so the text is fitted then: a word
// wider than the label gets break hints, the box is sized again for the new text, until nothing
// changes. Screen readers and the clipboard get the exact message, never the hints.
class MessageBox : public ScreenCentred<QMessageBox> {
public:
    MessageBox(const QString& title, const QString& message) : message_(message) {
        setWindowTitle(title);
        // Our texts are data, never markup: a model named "<b>" must show as typed.
        setTextFormat(Qt::PlainText);
        setText(message);
        label_ = messageLabel(*this);
        if (label_ != nullptr) {
            interaction_ = label_->textInteractionFlags();
            label_->setAccessibleName(message);
        }
    }

protected:
    bool event(QEvent* event) override {
        const bool result = ScreenCentred<QMessageBox>::event(event);
        if (event->type() == QEvent::LayoutRequest) {
            fitText(); // after Qt has sized the box for the text
        }
        return result;
    }

    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box
        fitText();
        centre();
    }

    // Ctrl+C copies the message as the program means it, whatever the label shows.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(message_);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    void fitText() {
        if (label_ == nullptr || fitting_) {
            return;
        }
        fitting_ = true;
        // Never wider than half the screen, so a long text wraps into lines one can read.
        if (QScreen* screen = currentScreen()) {
            label_->setMaximumWidth(screen->availableGeometry().width() / 2);
        }
        for (int round = 0; round < 8; ++round) {
            layout()->setGeometry(contentsRect()); // the label's geometry for the box's size
            width_ = std::min(width_, textWidth(*label_));
            const QString breakable =
                breakableText(message_, QFontMetricsF(label_->font(), label_), width_);
            if (breakable == label_->text()) {
                break;
            }
            label_->setText(breakable);
            // Selecting and copying would take the hints along.
            label_->setTextInteractionFlags(breakable == message_ ? interaction_
                                                                  : Qt::NoTextInteraction);
            // Qt sizes the box again for the new text, as it does on every LayoutRequest.
            QEvent request(QEvent::LayoutRequest);
            ScreenCentred<QMessageBox>::event(&request);
        }
        const int need = captionWidth(windowTitle());
        if (width() < need) {
            setFixedSize(need, height());
            layout()->setGeometry(contentsRect());
        }
        fitting_ = false;
    }

    QString message_;
    QLabel* label_ = nullptr;
    Qt::TextInteractionFlags interaction_; // what Qt offers for a text shown as it is
    int width_ = std::numeric_limits<int>::max();
    bool fitting_ = false;
};

// A box with the application title and one "OK" that Enter and Esc both press.
void showOkBox(QMessageBox::Icon icon, const QString& text) {
    MessageBox box(QCoreApplication::applicationName(), text);
    box.setIcon(icon);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

QLabel* messageLabel(const QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->text() == box.text()) {
            return label;
        }
    }
    return nullptr;
}

QLineEdit* promptLineEdit(const QInputDialog& dialog) {
    return dialog.findChild<QLineEdit*>();
}

QLabel* promptLabel(const QInputDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == dialog.labelText()) {
            return label;
        }
    }
    return nullptr;
}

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
    // Qt offers no public way to limit the line or to set the label's format and wrapping; both
    // are found by type, and the window tests fail when a Qt version builds the prompt otherwise.
    if (QLineEdit* edit = promptLineEdit(dialog)) {
        edit->setMaxLength(kMaxInputLength);
        edit->setValidator(new WholeCharacters(edit));
        edit->setText(defaultText.left(kMaxInputLength));
        edit->selectAll();
        edit->setFocus();
    }
    if (QLabel* label = promptLabel(dialog)) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // A fixed dialog frame (the user cannot resize it), at least as wide as its caption needs.
    QLayout* layout = dialog.layout();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const QMargins margins = layout->contentsMargins();
    layout->addItem(
        new QSpacerItem(captionWidth(dialog.windowTitle()) - margins.left() - margins.right(), 0,
                        QSizePolicy::Fixed, QSizePolicy::Fixed));
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    if (dialog.exec() == QDialog::Accepted) {
        return dialog.textValue();
    }
    return defaultText;
}

bool confirm(const QString& message) {
    MessageBox box(QStringLiteral("Bestätigung"), message);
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

QString breakableText(const QString& text, const QFontMetricsF& metrics, qreal width) {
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

// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

class QFontMetricsF;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The program's modal dialogs, all with German buttons, built of plain widgets so that their
// layout, width and wrapping are the program's own on every Qt version. Each runs a nested event
// loop and returns when the user has answered.
namespace autoapp {

// The window every dialog belongs to: each dialog is transient for it, so no window manager lets
// the window cover an open dialog. The dialogs are still centred on the screen, not on the window.
// Held weakly: once the window is gone the dialogs have no owner.
void setDialogOwner(QWidget* window);

// Caption (an empty one shows as blank, not as the application's name), word-wrapped prompt,
// one line holding the default fully selected (at most 255 characters), "OK" on Enter and
// "Abbrechen" on Esc. Returns the typed text on "OK" and the default in every other case.
QString inputPrompt(const QString& caption, const QString& prompt, const QString& defaultText);

// "Bestätigung" with a question mark; true only when "OK" is pressed.
bool confirm(const QString& message);

// The car's messages: the application title as caption, no icon, one "OK".
void showMessageBox(const QString& text);

// Every error of a command: stop icon, the application title, the text with a period added
// unless it already ends in punctuation (see withPeriod).
void showErrorBox(const QString& text);

// 'text' with invisible break hints (U+200B) between the characters of every run without spaces
// that is wider than 'width' in 'metrics', so word wrapping can break it; other text unchanged.
QString breakableText(const QString& text, const QFontMetricsF& metrics, qreal width);

// Appends "." unless the text is empty or its last character's code is not above that of ".".
QString withPeriod(const QString& text);

// What the dialogs have in common: owned by the dialog owner, a fixed frame at least as wide as
// the caption needs, no buttons but closing in the title bar, centred on the owner's screen.
class Dialog : public QDialog {
    Q_OBJECT

public:
    explicit Dialog(const QString& caption);

protected:
    // Sizes the dialog for its contents and its caption; call once the contents are laid out.
    void fixSize(QGridLayout* layout);
    void showEvent(QShowEvent* event) override;
};

// The input prompt.
class PromptDialog : public Dialog {
    Q_OBJECT

public:
    PromptDialog(const QString& caption, const QString& prompt, const QString& defaultText);

    QLabel* label() const { return label_; }
    QLineEdit* lineEdit() const { return edit_; }

private:
    QLabel* label_;
    QLineEdit* edit_;
};

// The message box, the error box and the confirmation. Boxes wrap their text at half the screen's
// width at most, and a word too wide for that between any two characters, so every character can
// be read; Ctrl+C copies the exact message. A screen reader meets them as alerts.
class MessageDialog : public Dialog {
    Q_OBJECT

public:
    enum class Kind { Message, Error, Question };
    MessageDialog(Kind kind, const QString& caption, const QString& message);

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    QLabel* label() const { return label_; } // may hold break hints besides the message
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; } // null but in the confirmation

    // Without "Abbrechen", Esc and closing the box mean "OK", as they do in a system message box.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind kind_;
    QString message_;
    QLabel* label_;
    QPushButton* ok_;
    QPushButton* cancel_ = nullptr;
};

} // namespace autoapp

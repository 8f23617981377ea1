// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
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

QScreen* currentScreen() {
    if (QWidget* window = QApplication::activeWindow()) {
        return window->screen();
    }
    return QGuiApplication::primaryScreen();
}

// Message texts wrap at half the screen's width, however long they are.
void limitTextWidth(QMessageBox& box) {
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setWordWrap(true);
        if (QScreen* screen = currentScreen()) {
            label->setMaximumWidth(screen->availableGeometry().width() / 2);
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
    QMessageBox box;
    prepareBox(box, QCoreApplication::applicationName(), text);
    box.setIcon(icon);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

QString inputPrompt(const QString& caption, const QString& prompt, const QString& defaultText) {
    QInputDialog dialog;
    dialog.setWindowTitle(caption);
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
    QMessageBox box;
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

QString withPeriod(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    const QList<uint> codes = text.right(2).toUcs4();
    return codes.back() > u'.' ? text + QLatin1Char('.') : text;
}

} // namespace autoapp

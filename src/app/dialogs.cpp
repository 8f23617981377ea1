// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include "quirks.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>
#include <cmath>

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

// The icon is drawn for the screen the box will stand on.
qreal iconScale() {
    QScreen* screen = currentScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

// Half the screen: the widest a box's text may be, so that a long text wraps into lines one can
// read.
int halfScreenWidth() {
    QScreen* screen = currentScreen();
    return screen != nullptr ? screen->availableGeometry().width() / 2 : 640;
}

// A label for text that is data, never markup: a model named "<b>" shows as typed. Its width is
// fixed at 'width', its height what the text needs wrapped at that width, so the text is laid
// out exactly where the break hints were placed for.
QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

void fitLabel(QLabel* label, int width) {
    label->setFixedSize(width, label->heightForWidth(width));
}

// The width the text takes on one line, or 'limit' when it takes more, so it wraps there.
int wrapWidth(const QLabel& label, int limit) {
    const QSizeF natural = QFontMetricsF(label.font(), &label).size(0, label.text());
    return std::min(static_cast<int>(std::ceil(natural.width())), limit);
}

// A screen reader announces a box as an alert as it opens and reads its text, as it does for
// the system's message boxes.
QAccessibleInterface* alertFactory(const QString&, QObject* object) {
    if (auto* box = qobject_cast<MessageDialog*>(object)) {
        return new QAccessibleWidget(box, QAccessible::AlertMessage);
    }
    return nullptr;
}

void installAlertFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(alertFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

Dialog::Dialog(const QString& caption)
    : QDialog(dialogOwner.data(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                      Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowCloseButtonHint) {
    // Qt replaces an empty title by the application's name; a blank is what an empty one shows.
    setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    setModal(true);
}

void Dialog::fixSize(QGridLayout* layout) {
    // The user cannot resize the dialog, and it is at least as wide as its caption needs.
    const QMargins margins = layout->contentsMargins();
    layout->addItem(new QSpacerItem(std::max(0, quirks::captionWidth(windowTitle()) -
                                                    margins.left() - margins.right()),
                                    0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                    layout->rowCount(), 0, 1, layout->columnCount());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// A dialog with an owner would be centred on that window; ours stand in the middle of the screen.
// The position is set while the dialog is shown but not yet mapped, once it knows its size, and
// as an explicit position, so that window managers keep it rather than placing the dialog
// themselves.
void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = currentScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

PromptDialog::PromptDialog(const QString& caption, const QString& prompt,
                           const QString& defaultText)
    : Dialog(caption), label_(textLabel(prompt, this)), edit_(new QLineEdit(this)) {
    edit_->setMaxLength(kMaxInputLength);
    edit_->setValidator(new WholeCharacters(edit_));
    edit_->setText(defaultText.left(kMaxInputLength));
    edit_->selectAll();
    label_->setBuddy(edit_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label_, 0, 0, Qt::AlignLeft);
    layout->addWidget(edit_, 1, 0);
    layout->addWidget(buttons, 2, 0);
    ensurePolished(); // the fonts the style gives, before the text is measured
    fitLabel(label_, wrapWidth(*label_, halfScreenWidth()));
    fixSize(layout);
    edit_->setFocus();
}

MessageDialog::MessageDialog(Kind kind, const QString& caption, const QString& message)
    : Dialog(caption), kind_(kind), message_(message), label_(textLabel(message, this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
    installAlertFactory();
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    if (kind == Kind::Question) {
        cancel_ = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    }
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    int textColumn = 0;
    if (kind != Kind::Message) {
        const QStyle::StandardPixmap standard =
            kind == Kind::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxQuestion;
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        auto* icon = new QLabel(this);
        icon->setPixmap(style()
                            ->standardIcon(standard, nullptr, this)
                            .pixmap(QSize(extent, extent), iconScale()));
        layout->addWidget(icon, 0, 0, Qt::AlignTop);
        textColumn = 1;
    }
    layout->addWidget(label_, 0, textColumn, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(buttons, 1, 0, 1, textColumn + 1);

    ensurePolished(); // the fonts the style gives, before the text is measured
    const int width = wrapWidth(*label_, halfScreenWidth());
    const QString shown = breakableText(message, QFontMetricsF(label_->font(), label_), width);
    label_->setText(shown);
    // Selecting and copying would take the break hints along; Ctrl+C still copies the message.
    label_->setTextInteractionFlags(
        shown == message ? Qt::TextInteractionFlags(style()->styleHint(
                               QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this))
                         : Qt::NoTextInteraction);
    label_->setAccessibleName(message);
    fitLabel(label_, width);
    fixSize(layout);
    ok_->setFocus();
}

void MessageDialog::reject() {
    done(cancel_ != nullptr ? QDialog::Rejected : QDialog::Accepted);
}

// Ctrl+C copies the message as the program means it, whatever the label shows.
void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(message_);
        event->accept();
        return;
    }
    Dialog::keyPressEvent(event);
}

void setDialogOwner(QWidget* window) {
    dialogOwner = window;
}

QString inputPrompt(const QString& caption, const QString& prompt, const QString& defaultText) {
    PromptDialog dialog(caption, prompt, defaultText);
    if (dialog.exec() == QDialog::Accepted) {
        return dialog.lineEdit()->text();
    }
    return defaultText;
}

bool confirm(const QString& message) {
    MessageDialog box(MessageDialog::Kind::Question, QStringLiteral("Bestätigung"), message);
    return box.exec() == QDialog::Accepted;
}

void showMessageBox(const QString& text) {
    MessageDialog box(MessageDialog::Kind::Message, QCoreApplication::applicationName(), text);
    box.exec();
}

void showErrorBox(const QString& text) {
    MessageDialog box(MessageDialog::Kind::Error, QCoreApplication::applicationName(),
                      withPeriod(text));
    box.exec();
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

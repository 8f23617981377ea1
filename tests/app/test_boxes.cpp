// SPDX-License-Identifier: MIT
// Message boxes and prompts on screens of every common size and scale: every character of a long
// word lies inside the label the box gives it, every box and prompt is as wide as its caption
// needs, and copying gives the exact message. Runs on the offscreen platform with twelve screens:
// 1280 x 1024, 1920 x 1080, 2560 x 1440 and 3840 x 2160 pixels, each at 1x, 1.5x and 2x
// (screens-sizes.json).
#include "Unit1.h"
#include "dialogdriver.h"
#include "dialogs.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <memory>

namespace {

constexpr QChar kBreakHint(0x200B);

QString screenName(int index) {
    return QGuiApplication::screens().at(index)->name();
}

// Lays the label's text out as the label draws it (word wrap within its contents, less its
// margin) and fails with the reason when a line is wider than that or the lines are taller.
void checkEveryCharacterInside(const QLabel& label, const QWidget& box) {
    const QRect inside = label.contentsRect().adjusted(label.margin(), label.margin(),
                                                       -label.margin(), -label.margin());
    QTextLayout layout(label.text(), label.font(), &label);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    int laidOut = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(inside.width());
        QVERIFY2(line.naturalTextWidth() <= inside.width(),
                 qPrintable(QStringLiteral("line %1 is %2 px wide, the label %3 px: \"%4\"")
                                .arg(layout.lineCount())
                                .arg(line.naturalTextWidth())
                                .arg(inside.width())
                                .arg(label.text().mid(line.textStart(), line.textLength()))));
        height += line.height();
        laidOut += line.textLength();
    }
    layout.endLayout();
    QCOMPARE(laidOut, label.text().size());
    QVERIFY2(
        height <= inside.height(),
        qPrintable(QStringLiteral("%1 px of lines in %2 px").arg(height).arg(inside.height())));
    const QRect labelInBox(label.mapTo(&box, QPoint(0, 0)), label.size());
    QVERIFY(box.rect().contains(labelInBox));
    QVERIFY(box.screen()->availableGeometry().contains(box.frameGeometry()));
}

// What a window manager's title bar needs for the caption: its text in the title font and room
// for an icon and three buttons.
int captionNeed(const QString& caption) {
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont))
               .horizontalAdvance(caption) +
           4 * 24 + 2 * 8;
}

} // namespace

class BoxesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

    // The dialogs stand on the window's screen.
    void moveToScreen(int index) {
        QScreen* screen = QGuiApplication::screens().at(index);
        form->move(screen->geometry().topLeft() + QPoint(20, 20));
        AUTO_TRY_COMPARE(form->screen(), screen);
    }

    // Shows a box (through the program's functions) and hands it to 'check' once it has the focus.
    static void withBox(const std::function<void()>& show,
                        const std::function<void(autoapp::MessageDialog*)>& check) {
        DialogDriver driver;
        bool checked = false;
        driver.then([&](QWidget* dialog) {
            auto* box = qobject_cast<autoapp::MessageDialog*>(dialog);
            QVERIFY(box != nullptr);
            check(box);
            checked = !QTest::currentTestFailed();
            box->reject();
        });
        show();
        QVERIFY(driver.finish());
        QVERIFY(checked);
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 12);
        QCOMPARE(QGuiApplication::screens().at(11)->devicePixelRatio(), 2.0);
        QCOMPARE(QGuiApplication::screens().at(11)->geometry().width(), 1920);
    }

    void init() { QVERIFY(openFreshWindow(form)); }

    void cleanup() {
        QGuiApplication::clipboard()->clear();
        QVERIFY(closeWindow(form));
    }

    // The error a prompt gives for n typed characters, on every screen.
    void longWordShowsEveryCharacter_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("word");
        for (int screen = 0; screen < QGuiApplication::screens().size(); ++screen) {
            for (const int n : {100, 130, 134, 150, 179, 200, 230, 255}) {
                QTest::addRow("%s, %d x", qPrintable(screenName(screen)), n)
                    << screen << QString(n, QLatin1Char('x'));
            }
            QTest::addRow("%s, 255 x W", qPrintable(screenName(screen)))
                << screen << QString(255, QLatin1Char('W'));
        }
    }

    void longWordShowsEveryCharacter() {
        QFETCH(int, screen);
        QFETCH(QString, word);
        moveToScreen(screen);
        const QString exact = QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(word);
        withBox([&] { autoapp::showErrorBox(exact.chopped(1)); },
                [&](autoapp::MessageDialog* box) {
                    QLabel* label = box->label();
                    QCOMPARE(label->text().remove(kBreakHint), exact);
                    QCOMPARE(label->accessibleName(), exact);
                    checkEveryCharacterInside(*label, *box);
                    // Wrapped within half the screen at most.
                    QVERIFY(label->width() <= box->screen()->availableGeometry().width() / 2);
                });
    }

    // A title bar shows the whole caption: each dialog is at least as wide as it needs.
    void dialogsAreAsWideAsTheirCaption_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("prompt");
        QTest::newRow("prompt of Erzeugen")
            << QStringLiteral("Erzeugung eines neuen Autos") << true;
        QTest::newRow("prompt of Tanken") << QStringLiteral("Tanken") << true;
        QTest::newRow("confirmation") << QStringLiteral("Bestätigung") << false;
    }

    void dialogsAreAsWideAsTheirCaption() {
        QFETCH(QString, caption);
        QFETCH(bool, prompt);
        DialogDriver driver;
        int width = 0;
        QString title;
        driver.then([&](QWidget* dialog) {
            width = dialog->width();
            title = dialog->windowTitle();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        if (prompt) {
            autoapp::inputPrompt(caption, QStringLiteral("Menge: "), QStringLiteral("0"));
        } else {
            autoapp::confirm(QStringLiteral("Ja?"));
        }
        QVERIFY(driver.finish());
        QCOMPARE(title, caption);
        QVERIFY2(width >= captionNeed(caption),
                 qPrintable(QStringLiteral("%1 < %2").arg(width).arg(captionNeed(caption))));
    }

    // Whatever way a box offers to copy gives the message as the program means it: Ctrl+C on the
    // box, and selecting in the text where the box lets one select; never the break hints.
    void copyingGivesTheExactMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("short words") << QStringLiteral("Der Tank ist leer!");
        QTest::newRow("a word too long for a line")
            << QStringLiteral("'%1' ist kein gültiger Gleitkommawert.")
                   .arg(QString(255, QLatin1Char('x')));
    }

    void copyingGivesTheExactMessage() {
        QFETCH(QString, message);
        const QString untouched = QStringLiteral("nothing copied");
        withBox([&] { autoapp::showMessageBox(message); },
                [&](autoapp::MessageDialog* box) {
                    QClipboard* clipboard = QGuiApplication::clipboard();
                    clipboard->setText(untouched);
                    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
                    QCOMPARE(clipboard->text(), message);

                    clipboard->setText(untouched);
                    QLabel* label = box->label();
                    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
                    QWidget* focus = QApplication::focusWidget();
                    QVERIFY(focus != nullptr);
                    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
                    const QString copied = clipboard->text();
                    QVERIFY2(copied == untouched || copied == message,
                             qPrintable(QStringLiteral("copied %1 characters, %2 of them hints")
                                            .arg(copied.size())
                                            .arg(copied.count(kBreakHint))));
                });
    }
};

int main(int argc, char* argv[]) {
    return runWithGermanSettings<BoxesTest>(argc, argv);
}

#include "test_boxes.moc"

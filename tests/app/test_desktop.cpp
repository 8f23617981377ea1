// SPDX-License-Identifier: MIT
// How the window fits into a desktop: its outer frame, the keyboard, dialogs that belong to it and
// stand in the middle of the screen, long words in message boxes, and the picture on screens of
// different scale. Runs on the offscreen platform with two screens, the second at twice the scale,
// once with the platform's window frames and once without (see CMakeLists.txt).
#include "Unit1.h"
#include "application.h"
#include "desktop.h"
#include "dialogdriver.h"
#include "dialogs.h"
#include "expecteddialogs.h"
#include "quirks.h"
#include "testsupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <functional>
#include <memory>

using namespace expected;

namespace {

// A zero-width space: it lets a line break there and draws nothing. Tests strip it before they
// compare a text with the exact message.
constexpr QChar kBreakHint(0x200B);
// x, y, width and height of the window with its frame, so it is compared with frameGeometry(), not
// with geometry(). The client area is smaller by whatever the platform's frame takes.
const QRect kOuter(189, 106, 396, 383);
const QString kNoCar =
    QStringLiteral("Noch kein Auto vorhanden – bitte zuerst „Erzeugen“ klicken.");

// The dialog is transient for the window and centred on the window's screen.
void checkOwnedAndCentred(QWidget* dialog, QWidget* owner) {
    // A failing check here returns from this function only, so a caller has to ask
    // QTest::currentTestFailed() before it goes on. The parent widget is Qt's view of who owns the
    // dialog; the transient parent below is what the window system is told.
    QCOMPARE(dialog->parentWidget(), owner);
    // A widget has a window handle only once its native window exists, and the next line
    // dereferences it.
    QVERIFY(dialog->windowHandle() != nullptr);
    QCOMPARE(dialog->windowHandle()->transientParent(), owner->windowHandle());
    // The owner's screen counts, not the dialog's own: a dialog that opened on the other screen
    // would be far off this centre.
    const QPoint centre = owner->screen()->availableGeometry().center();
    // The distance checked below is |x| + |y|: an offset of (3, 1) makes 4 and passes, (3, 2)
    // makes 5 and fails.
    const QPoint offset = dialog->frameGeometry().center() - centre;
    // The frame's extents and an odd size may shift it by a few pixels, never by more.
    QVERIFY2(
        offset.manhattanLength() <= 4,
        qPrintable(QStringLiteral("dialog centre off by %1,%2").arg(offset.x()).arg(offset.y())));
}

} // namespace

// The tests work on a window that init() opens anew and on the global car Auto. A command's click
// or key press comes back only when its dialogs are closed, so a test queues its answers in a
// DialogDriver first, then triggers the command, then calls finish() and looks at what was seen.
// Checks inside an answer run in a lambda while the dialog is open, which is why several tests
// carry a 'checked' flag out of it.
class DesktopTest : public QObject {
    Q_OBJECT

private:
    // Filled by init() and given up in cleanup(). Tests that care about how a window first appears
    // close this one and put their own in its place, which cleanup() then closes.
    std::unique_ptr<TForm1> form;

    // Makes a car through the real command, by a click and typed answers. False if the driver
    // reports a problem or there is no car afterwards.
    [[nodiscard]] bool create(const QString& modell, const QString& volumen,
                              const QString& verbrauch) {
        DialogDriver driver;
        // With a car already there, the command first asks whether it may be replaced. Answers are
        // used in the order they are queued, so this one has to stand before the three prompts.
        if (Auto) {
            driver.confirmOk();
        }
        driver.type(modell).type(volumen).type(verbrauch);
        QTest::mouseClick(form->ErzeugeButton, Qt::LeftButton);
        return driver.finish() && Auto != nullptr;
    }

    // Data rows name a button instead of pointing to it: Qt Test runs a _data function before
    // init(), when the row's window does not exist yet. Null if no button has the name.
    QPushButton* button(const QString& name) const { return form->findChild<QPushButton*>(name); }

private slots:
    // Runs before each data row, not just before each test function; if it fails, Qt Test does not
    // run the test on that row.
    void init() { QVERIFY(openFreshWindow(form)); }

    // Runs after a failed test as well, so a window left by one row does not stand in the way of
    // the next.
    void cleanup() { QVERIFY(closeWindow(form)); }

    void outerFrameHasTheDrawnPlaceAndSize() {
        // Waits, because the frame's extents may become known only after the window is shown, and
        // the window is put right then.
        AUTO_TRY_COMPARE(form->frameGeometry(), kOuter);
        // Zero in both directions when the platform draws no frame; the client area is then 396 x
        // 383 itself. A frame adding 4 x 30 would leave 392 x 353.
        const QSize frameExtent = form->frameGeometry().size() - form->size();
        QCOMPARE(form->size(), kOuter.size() - frameExtent);
        // A size the user chooses afterwards stays.
        form->resize(500, 420);
        // Every event the resize causes is handled before the size is read again.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Fails if the correction to the drawn size runs again on a later resize instead of once.
        QCOMPARE(form->size(), QSize(500, 420));
    }

    // Four buttons times three keys: twelve rows, named like "TankenButton, Space".
    void keysPressTheFocusedButton_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Enter on the keypad is a key of its own and arrives with KeypadModifier set, so code
        // that accepts Return only without any modifier would miss it.
        const struct {
            const char* label;
            int key;
            int modifiers;
        } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                    {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier},
                    {"Space", Qt::Key_Space, Qt::NoModifier}};
        for (const char* name :
             {"ErzeugeButton", "TankenButton", "FahrenButton", "InspektionsButton"}) {
            for (const auto& key : keys) {
                QTest::addRow("%s, %s", name, key.label)
                    << QString::fromLatin1(name) << key.key << key.modifiers;
            }
        }
    }

    void keysPressTheFocusedButton() {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QPushButton* target = button(name);
        QVERIFY(target != nullptr);
        // A QPushButton clicks on Return by itself only if it is a default or auto-default button.
        // With both ruled out here and below, a click on Return has to come from the program's own
        // handling; Space is Qt's.
        QVERIFY(!target->isDefault());
        QVERIFY(!target->autoDefault());
        target->setFocus();
        // Key events are sent to the button itself, but the test is about the focused button, so
        // it waits until the focus has really arrived.
        AUTO_TRY_VERIFY(target->hasFocus());

        // Without a car, "Erzeugen" asks for a name and the other three say there is none.
        DialogDriver driver;
        // Shares its name with the namespace; the dialogs below are found unqualified, through the
        // using directive at the top.
        QList<DialogDriver::Seen> expected;
        if (name == QLatin1String("ErzeugeButton")) {
            // Esc does not end this command: the next prompt still opens, and the error follows
            // the third one. That takes four answers; with fewer, finish() would report a dialog
            // without an answer.
            driver.cancel().cancel().cancel().acknowledge();
            expected = {kModellPrompt, kVolumenPrompt, kVerbrauchPrompt,
                        error(QStringLiteral("Ungültige Gleitkommaoperation."))};
        } else {
            driver.acknowledge();
            expected = {error(kNoCar)};
        }
        QTest::keyClick(target, static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QVERIFY(driver.finish());
        // Compares kind, caption and text in order of appearance. A key that pressed the button
        // twice would leave extra entries here.
        QCOMPARE(driver.seen, expected);
    }

    // Return with Shift, Ctrl or Alt is left to whatever else may want it: no click.
    void returnWithAModifierPressesNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // The casts matter: a value streamed into a row, like the QFETCH that reads it, must have
        // exactly the type of its column, and an enumerator is not an int.
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier);
        // The keypad's own modifier is set here too, so the handling has to tell Ctrl, which
        // forbids the click, from KeypadModifier, which does not.
        QTest::newRow("Ctrl+Enter on the keypad")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    }

    void returnWithAModifierPressesNothing() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        form->TankenButton->setFocus();
        AUTO_TRY_VERIFY(form->TankenButton->hasFocus());
        // A click would open the error box (no car yet) inside keyClick; none may come.
        DialogDriver driver;
        QTest::keyClick(form->TankenButton, static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        // No answer was queued, so a box that did open would be recorded and dismissed, and
        // finish() would return false instead of the test hanging.
        QVERIFY(driver.finish());
        QCOMPARE(driver.seen, QList<DialogDriver::Seen>{});
    }

    // A window that first appears maximised keeps the size the window system gives it; once
    // restored, it takes the drawn outer size and place.
    void maximisedWindowIsNotShrunk() {
        // The window from init() has already been shown at normal size; only a new one can appear
        // maximised the first time.
        QVERIFY(closeWindow(form));
        form = std::make_unique<TForm1>();
        form->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QRect available = form->screen()->availableGeometry();
        AUTO_TRY_COMPARE(form->frameGeometry(), available);
        // Once the size is right, whatever is still queued is delivered before the second look. A
        // late correction to the drawn size would otherwise go unnoticed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(form->frameGeometry(), available);
        form->showNormal();
        AUTO_TRY_COMPARE(form->frameGeometry(), kOuter);
    }

    // Where the window stood elsewhere when its frame became known (a window manager placing it
    // by its own rules), the frame is moved to the drawn place.
    void windowPlacedElsewhereMovesToTheDrawnPlace() {
        // The window from init() already stands at the drawn place. The new one is moved before it
        // is shown, so it is at 300, 250 when its frame becomes known.
        QVERIFY(closeWindow(form));
        form = std::make_unique<TForm1>();
        form->move(300, 250);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Which configuration this run has is said by the test's definition, not guessed from
        // the window: a frame that fails to appear must not turn the check into the other one.
        const QByteArray frames = qgetenv("AUTO_WINDOW_FRAMES");
        // Any other value, or none, skips the test rather than picking one of the two
        // expectations.
        if (frames != "framed" && frames != "frameless") {
            QSKIP("AUTO_WINDOW_FRAMES (framed or frameless) says whether the platform draws "
                  "frames; ctest sets it");
        }
        // The correction hangs on the frame: with none, the window keeps the position it was
        // given, even though that is not the drawn place.
        if (frames == "frameless") {
            // Without a frame nothing is corrected: the client area is where it was put.
            QCOMPARE(form->frameGeometry(), form->geometry());
            QCOMPARE(form->pos(), QPoint(300, 250));
            return;
        }
        QVERIFY2(form->frameGeometry() != form->geometry(),
                 "the framed configuration shows the window without a frame");
        // From 300, 250 the outer frame has to reach 189, 106 with the size 396 x 383.
        AUTO_TRY_COMPARE(form->frameGeometry(), kOuter);
    }

    void heldReturnPressesOnce() {
        form->TankenButton->setFocus();
        DialogDriver driver;
        // One answer for two key events: a second click would open a box without an answer, which
        // fails finish() and adds a second entry to seen.
        driver.acknowledge();
        // The last argument marks auto-repeat, as a held key sends it. No release is sent, so the
        // click has to come from the press itself.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), false);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        // Delivered directly, so this returns only after the error box it opens has been
        // acknowledged. The repeat below therefore reaches the button with no dialog in the way.
        QApplication::sendEvent(form->TankenButton, &press);
        QApplication::sendEvent(form->TankenButton, &repeat);
        QVERIFY(driver.finish());
        QCOMPARE(driver.seen, QList<DialogDriver::Seen>{error(kNoCar)});
    }

    void dialogsBelongToTheWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("firstAnswer"); // typed into a prompt before the dialog checked
        QTest::addColumn<QString>("kind");
        // The rows cover the four kinds a dialog can be recorded as. Only "message" needs an
        // answer first: the distance goes into the prompt, and the car's message follows.
        QTest::newRow("prompt") << "TankenButton" << QString() << "prompt";
        QTest::newRow("confirmation") << "ErzeugeButton" << QString() << "question";
        QTest::newRow("message of the car") << "FahrenButton"
                                            << "10"
                                            << "message";
        QTest::newRow("error box") << "InspektionsButton" << QString() << "error";
    }

    void dialogsBelongToTheWindow() {
        QFETCH(QString, command);
        QFETCH(QString, firstAnswer);
        QFETCH(QString, kind);
        // A car with an empty tank, except for the error row, which needs none.
        if (kind != QLatin1String("error")) {
            // The "question" row depends on this car as well: "Erzeugen" asks for confirmation
            // only when there is one to replace.
            QVERIFY(create(QStringLiteral("Golf"), QStringLiteral("50"), QStringLiteral("6")));
        }
        DialogDriver driver;
        if (!firstAnswer.isEmpty()) {
            driver.type(firstAnswer);
        }
        // Stays false if the answer never ran or one of its checks failed, since a failing check
        // leaves only the function it stands in.
        bool checked = false;
        driver.then([&](QWidget* dialog) {
            checkOwnedAndCentred(dialog, form.get());
            checked = !QTest::currentTestFailed();
            // Comes last, because the dialog closes on it and could no longer be measured.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(button(command), Qt::LeftButton);
        QVERIFY(driver.finish());
        // The dialog checked is the last one; in the "message" row the prompt stands before it.
        // finish() has already made sure that the answer was used, so the list is not empty.
        QCOMPARE(driver.seen.last().kind, kind);
        QVERIFY(checked);
    }

    void breakHints_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("broken");
        // The quotes belong to the word: 257 characters without a blank, followed by words that
        // fit.
        const QString longWord = QStringLiteral("'") + QString(255, QLatin1Char('x')) +
                                 QStringLiteral("' ist kein gültiger Gleitkommawert.");
        QTest::newRow("short words stay whole")
            << QStringLiteral("Dann wird das bisherige Auto vernichtet!") << false;
        QTest::newRow("a word too long for a line") << longWord << true;
        // The car is a surrogate pair, two UTF-16 units for one character: 240 units in all. A
        // hint after an odd number of them would tear a pair apart.
        QTest::newRow("emoji, never split in half")
            << QString(QStringLiteral("🚗")).repeated(120) << true;
        // The letter e and a combining accent make one character out of two code points; a hint
        // between them would move the accent off its letter.
        QTest::newRow("accents stay on their letter")
            << QStringLiteral("e\u0301").repeated(150) << true;
        QTest::newRow("among words that fit")
            << QStringLiteral("Leider sind ") + QString(200, QLatin1Char('9')) +
                   QStringLiteral(" Liter übergeflossen...")
            << true;
    }

    void breakHints() {
        QFETCH(QString, text);
        QFETCH(bool, broken);
        const QFontMetrics metrics(QApplication::font());
        // In pixels. Text widths depend on the font at hand, so the checks below state rules that
        // hold for any font rather than fixed places for the hints.
        const int width = 200;
        const QString result = autoapp::breakableText(text, metrics, width);
        // Taking the hints out must give back the input: nothing else may be added, dropped or
        // replaced. The copy is needed because remove() changes the string it is called on.
        QCOMPARE(QString(result).remove(kBreakHint), text);
        QCOMPARE(result.contains(kBreakHint), broken);
        // Hints stand only between whole characters, and only inside words too wide for a line.
        for (const QString& word : result.split(QLatin1Char(' '))) {
            const QString plain = QString(word).remove(kBreakHint);
            // Measured without the hints, the word decides by itself whether it may carry any: up
            // to 200 px it has to come back untouched, even next to a word that is broken.
            if (metrics.horizontalAdvance(plain) <= width) {
                QCOMPARE(word, plain);
                continue;
            }
            for (const QString& piece : word.split(kBreakHint)) {
                QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
                // The first boundary after the start must be the end of the piece, so a piece is
                // exactly one character. The car gives 2 of 2 units; "xx" would give 1 of 2 and
                // fail. An empty piece fails too, so no hint may stand at a word's edge or next to
                // another one.
                QCOMPARE(graphemes.toNextBoundary(), piece.size());
            }
        }
        // Wrapped at that width, no line is wider than it.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, result);
        // Only rows with a word too wide are held to the width. The height of 100000 is there so
        // that it sets no limit.
        QVERIFY2(!broken || needed.width() <= width, qPrintable(QString::number(needed.width())));
    }

    void errorBoxShowsEveryCharacter() {
        // Without a car "Tanken" gives an error at once and never shows the prompt that the long
        // word is typed into.
        QVERIFY(create(QStringLiteral("Golf"), QStringLiteral("50"), QStringLiteral("6")));
        const QString typed(255, QLatin1Char('x'));
        const QString exact = QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(typed);
        DialogDriver driver;
        bool checked = false;
        driver.type(typed).then([&](QWidget* dialog) {
            auto* box = qobject_cast<autoapp::MessageDialog*>(dialog);
            QVERIFY(box != nullptr);
            QLabel* label = box->label();
            // The accessible name carries the message without hints, while the label's text below
            // may contain them.
            QCOMPARE(label->accessibleName(), exact);
            QCOMPARE(label->text().remove(kBreakHint), exact);
            // Measures the text wrapped at the width the label really has. A word that could not
            // break would make the rectangle wider than that, and lines that do not fit would make
            // it taller than the label.
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
            QVERIFY2(needed.width() <= label->width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(needed.width()).arg(label->width())));
            QVERIFY(label->height() >= needed.height());
            QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
            checked = !QTest::currentTestFailed();
            // Closes the box after the last check; box and label are not touched again.
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QTest::mouseClick(form->TankenButton, Qt::LeftButton);
        QVERIFY(driver.finish());
        QVERIFY(checked);
    }

    // A click on the window while a prompt is open activates the window on some Wayland
    // compositors; there the prompt must get the keyboard back, so typing lands in it. Elsewhere
    // the window system does that itself, and the program leaves the activation alone.
    void activationGoesBackToTheOpenPrompt_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("handedBack");
        QTest::newRow("Wayland") << QStringLiteral("wayland") << true;
        QTest::newRow("X11") << QStringLiteral("xcb") << false;
    }

    void activationGoesBackToTheOpenPrompt() {
        QFETCH(QString, platform);
        QFETCH(bool, handedBack);
        // Starts from the real circumstances and changes the platform's name only. Both rows run
        // on the same offscreen windows, so the name alone decides whether the activation is
        // handed back.
        autoapp::quirks::Circumstances circumstances = autoapp::quirks::current();
        circumstances.platform = platform;
        autoapp::quirks::passActivationToModalDialog(form.get(), circumstances);
        QVERIFY(create(QStringLiteral("Golf"), QStringLiteral("50"), QStringLiteral("6")));
        // A record of focus changes instead of a look at the current state: when the activation is
        // handed back, the window may have it only for a moment, which a repeated look could miss.
        QList<QWindow*> focused;
        const QMetaObject::Connection watch =
            connect(qApp, &QGuiApplication::focusWindowChanged,
                    [&focused](QWindow* window) { focused.append(window); });
        DialogDriver driver;
        driver.then([&](QWidget* prompt) {
            AUTO_TRY_VERIFY(prompt->isActiveWindow());
            form->activateWindow();
            AUTO_TRY_VERIFY(focused.contains(form->windowHandle()));
            if (handedBack) {
                AUTO_TRY_VERIFY(prompt->isActiveWindow());
            } else {
                // That nothing happens can only be shown by waiting: after 100 ms the window must
                // still be active. The test then activates the prompt itself, as the window system
                // would.
                QTest::qWait(100);
                QVERIFY(form->isActiveWindow());
                prompt->activateWindow();
                AUTO_TRY_VERIFY(prompt->isActiveWindow());
            }
            QWidget* edit = QApplication::focusWidget();
            // The point of the hand-over: the keyboard focus is on a widget inside the prompt, not
            // merely on some window of the program.
            QVERIFY(edit != nullptr && edit->window() == prompt);
            QTest::keyClicks(edit, QStringLiteral("7"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::mouseClick(form->TankenButton, Qt::LeftButton);
        // The handler writes into the local list, so it is cut off before the list goes out of
        // scope.
        disconnect(watch);
        QVERIFY(driver.finish());
        QCOMPARE(form->TankTrackBar->value(), 14); // 7 of 50 litres
    }

    // KWin shows a caption that the window already shows (without its blanks) as "… <2>"; a
    // dialog must have room for what is shown. Other desktops show the caption as it is.
    void captionAsShown_data() {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QString>("shown");
        // The expected values rest on the window's title being "  Auto", with two blanks in front.
        const QByteArray kde("KDE");
        QTest::newRow("the window's caption without its blanks")
            << kde << QStringLiteral("Auto") << true << QStringLiteral("Auto <2>");
        QTest::newRow("the window's caption itself")
            << kde << QStringLiteral("  Auto") << true << QStringLiteral("Auto <2>");
        QTest::newRow("the window hidden")
            << kde << QStringLiteral("Auto") << false << QStringLiteral("Auto");
        QTest::newRow("another caption")
            << kde << QStringLiteral("Bestätigung") << true << QStringLiteral("Bestätigung");
        // Without its blank this caption is empty, which is not the window's "Auto", so it stays
        // as it is.
        QTest::newRow("a blank caption")
            << kde << QStringLiteral(" ") << true << QStringLiteral(" ");
        // The whole caption has to match; a common beginning is not enough.
        QTest::newRow("a longer caption starting alike")
            << kde << QStringLiteral("Autos") << true << QStringLiteral("Autos");
        QTest::newRow("GNOME") << QByteArray("GNOME") << QStringLiteral("Auto") << true
                               << QStringLiteral("Auto");
        QTest::newRow("no desktop named")
            << QByteArray() << QStringLiteral("Auto") << true << QStringLiteral("Auto");
    }

    void captionAsShown() {
        QFETCH(QByteArray, desktop);
        QFETCH(QString, caption);
        QFETCH(bool, windowShown);
        QFETCH(QString, shown);
        const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        // Checks the title that the data rows take for granted.
        QCOMPARE(form->windowTitle(), QStringLiteral("  Auto"));
        form->setVisible(windowShown);
        const QString asShown = autoapp::quirks::captionAsShown(caption);
        // Put back before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests read the same variable.
        qputenv("XDG_CURRENT_DESKTOP", before);
        QCOMPARE(asShown, shown);
    }

    // Each workaround acts where its condition holds, and nowhere else.
    void workaroundConditions_data() {
        using autoapp::quirks::Quirk;
        // The rows differ in a few inputs at a time, which shows what each workaround hangs on:
        // xcb brings AnnouncementWithoutFocus, wayland ModalActivationHandOver, KDE
        // KWinCaptionNumbering, a missing font WindowFontSubstitute.
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("desktops");
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<bool>("screenReader");
        QTest::addColumn<bool>("fontThere");
        QTest::addColumn<QList<Quirk>>("on");
        const QString wayland = QStringLiteral("wayland");
        const QString xcb = QStringLiteral("xcb");
        QTest::newRow("GNOME through Xwayland, Orca")
            << false << xcb << QByteArray("GNOME") << QByteArray() << true << false
            << QList<Quirk>{Quirk::GtkAccessibilityBridgeOff, Quirk::AccessibleRenewal,
                            Quirk::AnnouncementWithoutFocus, Quirk::WindowFontSubstitute};
        // The desktop variable is a list separated by colons; one matching entry is enough.
        QTest::newRow("Ubuntu's GNOME on Wayland")
            << false << wayland << QByteArray("ubuntu:GNOME") << QByteArray() << false << false
            << QList<Quirk>{Quirk::GtkAccessibilityBridgeOff, Quirk::ModalActivationHandOver,
                            Quirk::WindowFontSubstitute};
        // Names are matched without regard to case.
        QTest::newRow("Cinnamon, lower case")
            << false << xcb << QByteArray("x-cinnamon") << QByteArray() << false << false
            << QList<Quirk>{Quirk::GtkAccessibilityBridgeOff, Quirk::AnnouncementWithoutFocus,
                            Quirk::WindowFontSubstitute};
        // The theme the user chose outweighs the desktop: qt6ct switches the GTK workaround off on
        // GNOME, and in the next row gtk3 switches it on under KDE.
        QTest::newRow("GNOME, the user chose another theme")
            << false << xcb << QByteArray("GNOME") << QByteArray("qt6ct") << false << false
            << QList<Quirk>{Quirk::AnnouncementWithoutFocus, Quirk::WindowFontSubstitute};
        QTest::newRow("KDE Plasma, the user chose the GTK theme")
            << false << wayland << QByteArray("KDE") << QByteArray("gtk3") << false << false
            << QList<Quirk>{Quirk::GtkAccessibilityBridgeOff, Quirk::KWinCaptionNumbering,
                            Quirk::ModalActivationHandOver, Quirk::WindowFontSubstitute};
        QTest::newRow("KDE Plasma on Wayland, Orca")
            << false << wayland << QByteArray("KDE") << QByteArray() << true << false
            << QList<Quirk>{Quirk::KWinCaptionNumbering, Quirk::ModalActivationHandOver,
                            Quirk::AccessibleRenewal, Quirk::WindowFontSubstitute};
        QTest::newRow("KDE Plasma on X11")
            << false << xcb << QByteArray("KDE") << QByteArray() << false << false
            << QList<Quirk>{Quirk::KWinCaptionNumbering, Quirk::AnnouncementWithoutFocus,
                            Quirk::WindowFontSubstitute};
        QTest::newRow("sway") << false << wayland << QByteArray("sway") << QByteArray() << false
                              << false
                              << QList<Quirk>{Quirk::ModalActivationHandOver,
                                              Quirk::WindowFontSubstitute};
        // An entry must match as a whole, so this one does not count as GNOME.
        QTest::newRow("a name that only starts with GNOME")
            << false << xcb << QByteArray("GNOME-Flashback") << QByteArray() << false << false
            << QList<Quirk>{Quirk::AnnouncementWithoutFocus, Quirk::WindowFontSubstitute};
        QTest::newRow("openbox, Orca, the window's font installed")
            << false << xcb << QByteArray() << QByteArray() << true << true
            << QList<Quirk>{Quirk::AccessibleRenewal, Quirk::AnnouncementWithoutFocus};
        QTest::newRow("offscreen")
            << false << QStringLiteral("offscreen") << QByteArray() << QByteArray() << false
            << false << QList<Quirk>{Quirk::WindowFontSubstitute};
        // On Windows nothing applies, although the desktop, the theme and the screen reader given
        // here each bring a workaround in other rows.
        QTest::newRow("Windows, a screen reader, GNOME's variables left over")
            << true << QStringLiteral("windows") << QByteArray("GNOME") << QByteArray("gtk3")
            << true << true << QList<Quirk>{};
        // The window's font is never there; a screen reader reads the page's accessibility layer,
        // not AT-SPI.
        QTest::newRow("the browser, a screen reader")
            << false << QStringLiteral("wasm") << QByteArray() << QByteArray() << true << false
            << QList<Quirk>{Quirk::WindowFontSubstitute, Quirk::BrowserFocus,
                            Quirk::BrowserWindowState, Quirk::BrowserEndsWithWindow};
    }

    void workaroundConditions() {
        using autoapp::quirks::Quirk;
        QFETCH(bool, windows);
        QFETCH(QString, platform);
        QFETCH(QByteArray, desktops);
        QFETCH(QByteArray, theme);
        QFETCH(bool, screenReader);
        QFETCH(bool, fontThere);
        QFETCH(QList<Quirk>, on);
        // Filled by position, so the order must be that of the struct's members. Two of them are
        // neighbouring bools, and swapping those would still compile.
        const autoapp::quirks::Circumstances circumstances{windows, platform,     desktops,
                                                           theme,   screenReader, fontThere};
        // Kept by hand: a workaround added to the enumeration is tested only once it is listed
        // here too. The rows name theirs in this order, because lists are compared element by
        // element.
        const Quirk every[] = {Quirk::GtkAccessibilityBridgeOff,
                               Quirk::KWinCaptionNumbering,
                               Quirk::ModalActivationHandOver,
                               Quirk::AccessibleRenewal,
                               Quirk::AnnouncementWithoutFocus,
                               Quirk::WindowFontSubstitute,
                               Quirk::BrowserFocus,
                               Quirk::BrowserWindowState,
                               Quirk::BrowserEndsWithWindow};
        QList<Quirk> applied;
        for (const Quirk quirk : every) {
            if (autoapp::quirks::applies(quirk, circumstances)) {
                applied.append(quirk);
            }
        }
        QCOMPARE(applied, on);
    }

    // What the program runs with here is what the conditions are asked about.
    void circumstancesAreRead() {
        const autoapp::quirks::Circumstances now = autoapp::quirks::current();
        QCOMPARE(now.platform, QStringLiteral("offscreen"));
        // The variable is handed on as it is, not yet split at its colons.
        QCOMPARE(now.desktops, qgetenv("XDG_CURRENT_DESKTOP"));
        QVERIFY(!now.windows);
    }

    // Where Qt's own choice of platform is replaced, and where the user's choice stands.
    void platformForTheDesktop_data() {
        QTest::addColumn<QString>("environment"); // NAME=value pairs separated by blanks
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("platform");
        // The three conditions that together replace Qt's choice: a Wayland session, GNOME as the
        // desktop and a DISPLAY. Rows below take one away or change it.
        const QString gnome =
            QStringLiteral("XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME DISPLAY=:0");
        // Qt tries the platforms of such a list from left to right, so wayland remains as the
        // fallback if xcb does not start.
        const QByteArray xwayland("xcb;wayland");
        QTest::newRow("GNOME on Wayland") << gnome << QStringList() << xwayland;
        QTest::newRow("Ubuntu's GNOME")
            << QStringLiteral(
                   "XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=ubuntu:GNOME DISPLAY=:1")
            << QStringList() << xwayland;
        QTest::newRow("GNOME Classic, lower case")
            << QStringLiteral("XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=gnome-classic:gnome "
                              "DISPLAY=:0")
            << QStringList() << xwayland;
        // An empty result means that Qt's own choice is left alone.
        QTest::newRow("a name that only starts with GNOME")
            << QStringLiteral("XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME-Flashback "
                              "DISPLAY=:0")
            << QStringList() << QByteArray();
        // Without DISPLAY there is no X server to connect to, so xcb is not asked for.
        QTest::newRow("GNOME without Xwayland")
            << QStringLiteral("XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME") << QStringList()
            << QByteArray();
        QTest::newRow("GNOME on X11")
            << QStringLiteral("XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=GNOME DISPLAY=:0")
            << QStringList() << QByteArray();
        QTest::newRow("KDE on Wayland")
            << QStringLiteral("XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE DISPLAY=:0")
            << QStringList() << QByteArray();
        QTest::newRow("sway") << QStringLiteral("XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway")
                              << QStringList() << QByteArray();
        // What the user set wins, in the environment as here or on the command line as in the two
        // rows below, with one dash or two.
        QTest::newRow("QT_QPA_PLATFORM set")
            << gnome + QStringLiteral(" QT_QPA_PLATFORM=wayland") << QStringList() << QByteArray();
        QTest::newRow("-platform")
            << gnome << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland")}
            << QByteArray();
        QTest::newRow("--platform")
            << gnome << QStringList{QStringLiteral("--platform"), QStringLiteral("wayland")}
            << QByteArray();
        QTest::newRow("other arguments")
            << gnome << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion")} << xwayland;
    }

    void platformForTheDesktop() {
        QFETCH(QString, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, platform);
        // The function gets its variables through a callable, so the test hands it this table and
        // leaves the real environment untouched.
        QHash<QByteArray, QByteArray> variables;
        for (const QString& pair : environment.split(QLatin1Char(' '))) {
            // Splits at the first equals sign: "DISPLAY=:0" becomes the name DISPLAY and the value
            // ":0".
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            variables.insert(pair.left(equals).toUtf8(), pair.mid(equals + 1).toUtf8());
        }
        // A name that is not in the table gives an empty array, as qgetenv() does for a variable
        // that is not set.
        const auto variable = [&variables](const char* name) { return variables.value(name); };
        QCOMPARE(autoapp::quirks::desktopPlatform(variable, arguments), platform);
    }

    void pictureFollowsTheScreensScale() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Everything below depends on the two screens and their scales; a run configured
        // differently fails here and not in the middle of the moves.
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0)->devicePixelRatio(), 1.0);
        QCOMPARE(screens.at(1)->devicePixelRatio(), 2.0);
        QCOMPARE(form->Bild->pixmap().devicePixelRatio(), 1.0);

        // The window starts on the first screen, so each move changes the scale: up, down and up
        // again. A picture renewed only once, or only for the larger scale, would fail on the way.
        for (QScreen* screen : {screens.at(1), screens.at(0), screens.at(1)}) {
            form->move(screen->geometry().topLeft() + QPoint(40, 40));
            AUTO_TRY_COMPARE(form->screen(), screen);
            // Waits separately from the screen, because the picture may be renewed only after the
            // window has changed screens.
            AUTO_TRY_COMPARE(form->Bild->pixmap().devicePixelRatio(), screen->devicePixelRatio());
            // Twice the pixels on the 2x screen, the same size on either.
            QCOMPARE(form->Bild->pixmap().deviceIndependentSize(), QSizeF(200, 200));
        }
    }
};

int main(int argc, char* argv[]) {
    // The second screen's scale of 2 comes from Qt's own scaling, which every platform's windows
    // take on: Qt 6.8's offscreen windows keep the ratio 1 whatever ratio the platform's
    // configuration gives their screen (its 2048 x 1536 pixels are 1024 x 768 at that scale).
    qputenv("QT_SCREEN_SCALE_FACTORS", "one=1;two=2");
    // Has to come after the variable is set: Qt reads the scale factors while the application
    // object is created.
    return runWithGermanSettings<DesktopTest>(argc, argv);
}

#include "test_desktop.moc"

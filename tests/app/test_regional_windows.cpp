// SPDX-License-Identifier: MIT
// The regional settings as Windows holds them, and their change while the program runs: what
// the user sets under "Region" is written to the user's locale overrides and announced to every
// window (WM_SETTINGCHANGE "intl"), as Windows' settings do; the window then hands the new
// separator to the car's number text, which reads and writes with it (window_tests). Windows only:
// Linux desktops announce no such change.
#include "Unit1.h"
#include "platform/platform.h"
#include "testsupport.h"

#include "regional.h"

#include <QApplication>
#include <QTest>

#include <windows.h>

#include <memory>
#include <string>

namespace {

// The user's decimal separator, as the settings page writes it.
bool setUserDecimalSeparator(const wchar_t* separator) {
    return SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator) != 0;
}

// What the settings page sends after a change: to every top-level window, waiting for each.
void announceRegionalChange() {
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
}

} // namespace

class RegionalWindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

private slots:
    void init() { QVERIFY(openFreshWindow(form)); }

    void cleanup() {
        QVERIFY(setUserDecimalSeparator(L","));
        announceRegionalChange();
        QTRY_COMPARE(autocore::decimalSeparator(), std::string(","));
        QVERIFY(closeWindow(form));
    }

    void separatorIsReadFromTheSystemEachTime() {
        QVERIFY(setUserDecimalSeparator(L"."));
        QCOMPARE(autoapp::platform::decimalSeparator(), QStringLiteral("."));
        QVERIFY(setUserDecimalSeparator(L","));
        QCOMPARE(autoapp::platform::decimalSeparator(), QStringLiteral(","));
    }

    void changeReachesTheRunningWindow() {
        QCOMPARE(autocore::decimalSeparator(), std::string(","));
        QVERIFY(setUserDecimalSeparator(L"."));
        // Unannounced, nothing changes: the window reads the settings when told.
        QTest::qWait(50);
        QCOMPARE(autocore::decimalSeparator(), std::string(","));
        announceRegionalChange();
        QTRY_COMPARE(autocore::decimalSeparator(), std::string("."));
    }

    // Another setting's change (the colours, say) leaves the separator alone.
    void otherSettingsAreIgnored() {
        QVERIFY(setUserDecimalSeparator(L"."));
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000,
                            nullptr);
        QTest::qWait(50);
        QCOMPARE(autocore::decimalSeparator(), std::string(","));
    }
};

int main(int argc, char* argv[]) {
    return runWithGermanSettings<RegionalWindowsTest>(argc, argv);
}

#include "test_regional_windows.moc"

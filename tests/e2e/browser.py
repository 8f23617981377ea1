#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page (the program built for the browser) in a real browser, worked as a user works it:
headless Chromium through its WebDriver (chromium-driver), the page served by this script from
127.0.0.1 only, the browser in German.

    /usr/bin/python3 browser.py RUN_SH PAGE_DIR SCREENSHOT

The page is served from its folder by ./run.sh --web, as a user serves it, and nothing else is
fetched.
Qt's accessibility layer for the page, which a screen reader in the browser reads, is switched on
as a screen reader user does (its button for that), and everything the scenario checks is read
back from it: the window's fields, each dialog's caption and text. Buttons are clicked with the
mouse or pressed with the keyboard where the focus must be on them; every answer is typed into
its prompt and sent with Return, a confirmation refused with Escape. The scenario is the one the
Linux, ARM and Windows builds are checked against (scenario.py), word for word, then a wrong
number, a change of the browser's language, and a new car in place of the old one. The browser's
console must stay free of errors throughout, also when the window is closed at the end, which
ends the program. SCREENSHOT is the page after the scenario's drives.

Each read is shown able to fail first: before a car exists the fields read empty and no dialog is
open, so a reader that returned something fixed would fail the first step that changes them.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ProcessGroup, check, fail, finish, read_line, read_until, wait_for  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from steps import work  # noqa: E402

LOAD_TIMEOUT = 60
STEP_TIMEOUT = 30

# The page's own files: nothing else may be asked for.
PAGE_FILES = {"/Auto.html", "/Auto.js", "/Auto.wasm", "/qtloader.js", "/auto-32.png"}

# Left column of buttons in the window's client area, as the other drivers use them.
BUTTONS = {"Erzeugen": (64, 196), "Fahren": (64, 236), "Tanken": (64, 276),
           "Inspektion": (64, 316)}
# The caption of the first dialog each command opens.
FIRST_CAPTION = {"Erzeugen": "Erzeugung eines neuen Autos", "Fahren": "Fahren",
                 "Tanken": "Tanken"}

# The windows Qt puts into the page's shadow root, each with its caption, canvas and the
# container of its accessible elements.
WINDOWS = """
const host = document.querySelector("#qt-shadow-container");
const root = host && host.shadowRoot;
const windows = root ? [...root.querySelectorAll(".qt-window")] : [];
"""


class PageServer:
    """The page's folder served as a user serves it, by ./run.sh --web (AUTO_RUN_PAGE: the built
    folder as it is), on a free port; what was asked for is read from the server's log."""

    def __init__(self, run_sh, directory):
        env = dict(os.environ, AUTO_RUN_PAGE=directory, AUTO_WEB_PORT="0")
        self.group = ProcessGroup("./run.sh --web", [run_sh, "--web"], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        # Python's server names the address it took: "Serving HTTP on 127.0.0.1 port P (…".
        while True:
            line = read_line(self.group.process.stdout, LOAD_TIMEOUT).decode()
            if not line:
                self.group.end()
                fail("./run.sh --web named no address it serves")
            print(f"run.sh: {line.strip()}")
            if line.startswith("Serving HTTP on "):
                break
        words = line.split()
        self.host, port = words[3], words[5]
        self.url = f"http://{self.host}:{port}/Auto.html"
        # Its log of requests, one a line: … "GET /Auto.html HTTP/1.1" 200 -
        self.log = []
        threading.Thread(target=lambda: self.log.extend(
            line.decode(errors="replace") for line in self.group.process.stderr),
            daemon=True).start()

    def requested(self):
        """(path, status) of every request so far, from the server's log."""
        seen = []
        for line in list(self.log):
            parts = line.split('"')
            if len(parts) >= 3 and parts[1].startswith("GET "):
                seen.append((parts[1].split()[1], parts[2].split()[0]))
        return seen

    def close(self):
        self.group.end()


def start_chromium(profile):
    chromium = os.environ.get("AUTO_CHROMIUM") or shutil.which("chromium")
    driver = os.environ.get("AUTO_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not driver:
        fail("chromium and chromedriver are needed on PATH (Debian's chromium, chromium-driver)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    # Nothing but the page: no first-run dialogs, no connections of the browser's own, which a
    # closed network refuses. WebGL, which Qt draws through, in software.
    for argument in ("--headless=new", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic",
                     "--disable-default-apps", "--lang=de-DE", "--window-size=1280,800",
                     "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                     f"--user-data-dir={profile}"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root with it
    options.add_experimental_option("prefs", {"intl.accept_languages": "de-DE,de"})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(driver), options=options)


class Page:
    """The loaded page: its windows, its console and the user's mouse and keyboard."""

    def __init__(self, browser):
        self.browser = browser
        self.errors = []

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def check_alive(self, what):
        """Fails at once when the page has reported an error (the harness's alive check)."""
        for entry in self.browser.get_log("browser"):
            if entry["level"] == "SEVERE":
                self.errors.append(entry["message"])
        if self.errors:
            fail(f"while waiting for {what}, the page reported: {self.errors[0]}")

    def windows(self):
        """The shown windows, in stacking order: id, caption and the canvas's place."""
        return self.js(WINDOWS + """
            return windows.filter(w => w.style.display !== "none").map(w => {
                const canvas = w.querySelector("canvas").getBoundingClientRect();
                return {id: w.id, caption: w.querySelector(".window-name").textContent,
                        x: canvas.left, y: canvas.top, z: Number(w.style.zIndex)};
            }).sort((a, b) => a.z - b.z);""")

    def accessible(self, window_id):
        """The accessible elements of a window, as a screen reader finds them: tag, label
        (aria-label) and value."""
        return self.js(WINDOWS + """
            const w = windows.find(w => w.id === arguments[0]);
            if (!w) return [];
            return [...w.querySelectorAll(".qt-window-a11y-container > *")].map(e => ({
                tag: e.tagName, label: e.getAttribute("aria-label"), value: e.value ?? null}));
            """, window_id)

    def click(self, x, y):
        for event in ("mousePressed", "mouseReleased"):
            self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": event, "x": x, "y": y, "button": "left", "clickCount": 1})

    def keys(self, *keys):
        ActionChains(self.browser).send_keys(*keys).perform()


class BrowserDriver:
    """Works the window through its buttons and dialogs, as scenario.work expects of a driver."""

    def __init__(self, page, main):
        self.page = page
        self.main = main
        # After a car is created the focus is on "Tanken": the next "Tanken" is pressed with
        # the keyboard, which only works where the focus came back to that button.
        self.focused_button = None

    def alive(self):
        return [self.page]

    def dialogs(self):
        return [w for w in self.page.windows() if w["id"] != self.main["id"]]

    def next_dialog(self, known, what):
        return wait_for(lambda: [d for d in self.dialogs() if d["id"] not in known],
                        STEP_TIMEOUT, f"the dialog for {what}", self.alive())[-1]

    def closed(self, dialog, what):
        wait_for(lambda: all(d["id"] != dialog["id"] for d in self.dialogs()), STEP_TIMEOUT,
                 f"the dialog for {what} to close", self.alive())

    def press(self, button):
        if self.focused_button == button:
            self.page.keys(Keys.SPACE)
        else:
            x, y = BUTTONS[button]
            self.page.click(self.main["x"] + x, self.main["y"] + y)
        self.focused_button = None

    def answer(self, known, what, text, caption=None):
        """Types text into the prompt that opens, and once its field shows it, sends it with
        Return: what the user typed reached the field, not another widget."""
        prompt = self.next_dialog(known, what)
        known.add(prompt["id"])
        if caption is not None:
            check(prompt["caption"] == caption,
                  f"{what}: the prompt is captioned {prompt['caption']!r}")
        if text:
            self.page.keys(text)
        typed = read_until(lambda: field_text(self.page, prompt["id"]),
                           lambda seen: seen == text, STEP_TIMEOUT, f"{what} in its field",
                           self.alive())
        if typed != text:
            for window in self.page.windows():
                print(f"    {window['id']} {window['caption']!r}: "
                      f"{self.page.accessible(window['id'])}")
            fail(f"{what}: the prompt's field shows {typed!r}")
        self.page.keys(Keys.RETURN)
        self.closed(prompt, what)

    def message(self, known, what, key=None):
        """Waits for the message box or confirmation, reads its caption and text, closes it
        with key (Return unless given)."""
        box = self.next_dialog(known, what)
        known.add(box["id"])
        text = read_until(lambda: message_text(self.page, box["id"]), lambda seen: seen,
                          STEP_TIMEOUT, f"the text of {what}", self.alive())
        self.page.keys(key or Keys.RETURN)
        self.closed(box, what)
        return box["caption"], text

    def command(self, button, *answers, message=None):
        """A command as scenario.work gives it; message, when given, says that the command ends
        with a message box, whose text is returned (read here, where the box is known)."""
        known = {d["id"] for d in self.dialogs()}
        if known:
            fail(f"{button}: a dialog is open before the command")
        self.press(button)
        for index, text in enumerate(answers):
            self.answer(known, f"{button} {text!r}", text,
                        FIRST_CAPTION[button] if index == 0 else None)
        shown = None
        if message is not None:
            caption, shown = self.message(known, f"the message after {button}")
            check(caption == "Auto", f"the message after {button} is captioned {caption!r}")
        if button == "Erzeugen":
            self.focused_button = "Tanken"
        return shown


def message_text(page, window_id):
    """The text a message box or confirmation shows: its non-empty labels."""
    labels = [e["value"] for e in page.accessible(window_id)
              if e["tag"] == "TEXTAREA" and e["value"]]
    return "\n".join(labels) or None


def field_text(page, window_id):
    """The text in a prompt's field."""
    return next((e["value"] for e in page.accessible(window_id) if e["tag"] == "INPUT"), None)


def read_fields(page, main):
    """The window's two fields, as the accessibility layer shows them to a screen reader."""
    return {e["label"]: e["value"] for e in page.accessible(main["id"])
            if e["tag"] == "INPUT" and e["label"] in ("Modell", "km-Stand")}


def set_language(page, language):
    """The browser's language as the user changes it in the settings: navigator.language and the
    number format follow, and the page is told (languagechange)."""
    page.js("""
        Object.defineProperty(navigator, "language", {get: () => arguments[0],
                                                      configurable: true});
        window.dispatchEvent(new Event("languagechange"));""", language)


def main():
    run_sh, page_dir, screenshot = sys.argv[1:4]
    server = PageServer(run_sh, page_dir)
    with tempfile.TemporaryDirectory(prefix="auto-chromium-") as profile:
        browser = start_chromium(profile)
        try:
            run(browser, server, screenshot)
        finally:
            browser.quit()
            server.close()
    finish()
    return 0


def run(browser, server, screenshot):
    page = Page(browser)
    began = time.monotonic()
    browser.get(server.url)
    main_window = wait_for(lambda: [w for w in page.windows() if w["caption"] == "  Auto"],
                           LOAD_TIMEOUT, "the window '  Auto'", [page])[0]
    print(f"window after {time.monotonic() - began:.1f} s")
    check(page.js("return document.title") == "Auto", "the page is titled 'Auto'")
    check(page.js("return navigator.language") == "de-DE", "the browser's language is German")

    # A screen reader user switches Qt's accessibility layer on with its hidden button.
    switched = page.js(WINDOWS + """
        const button = windows.length && [...root.querySelectorAll("button")]
            .find(b => b.textContent === "Enable Screen Reader");
        if (!button) return false;
        button.click();
        return true;""")
    if not switched:
        fail("the page has no button to switch its accessibility layer on")
    fields = read_until(lambda: read_fields(page, main_window), lambda seen: len(seen) == 2,
                        STEP_TIMEOUT, "the accessible window", [page])
    check(fields == {"Modell": "", "km-Stand": ""},
          f"before a car exists the fields are empty: {fields}")
    driver = BrowserDriver(page, main_window)
    check(not driver.dialogs(), "no dialog is open before the first command")

    fields = lambda: read_fields(page, main_window)  # noqa: E731
    # The driver reads each message itself: the box is known to it only.
    work(driver, lambda what: None, fields)
    browser.save_screenshot(screenshot)
    print(f"screenshot {screenshot}")

    # A wrong number ends in the error box, which is also captioned "Auto"; then the English
    # number format, once the browser's language changes: 10.5 / 7.5 × 100 km of range, and
    # "1,5" no number there.
    work(driver, lambda what: None, fields, [
        ("Tanken", ["x"], "'x' ist kein gültiger Gleitkommawert.", "Golf", "923"),
        ("Tanken", ["10,5"], None, "Golf", "923"),
    ])
    set_language(page, "en-US")
    work(driver, lambda what: None, fields, [
        ("Fahren", ["1000"], "Wir haben ein Problem ... der Tank reicht nur für 140 km !",
         "Golf", "923"),
        ("Fahren", ["1,5"], "'1,5' ist kein gültiger Gleitkommawert.", "Golf", "923"),
        ("Fahren", ["1.5"], None, "Golf", "925"),
    ])
    set_language(page, "de-DE")

    # A new car replaces the old one only once the user confirms it: Escape keeps the old one.
    for key, kept in ((Keys.ESCAPE, True), (Keys.RETURN, False)):
        known = {d["id"] for d in driver.dialogs()}
        driver.press("Erzeugen")
        caption, text = driver.message(known, "the confirmation", key)
        check(caption == "Bestätigung" and text == "Dann wird das bisherige Auto vernichtet!",
              f"a new car asks first: {caption!r}, {text!r}")
        if kept:
            seen = fields()
            check(seen == {"Modell": "Golf", "km-Stand": "925"},
                  f"refused with Escape, the old car stays: {seen}")
            # The focus is back on "Erzeugen", which the keyboard presses next.
            driver.focused_button = "Erzeugen"
            continue
        for index, answer in enumerate(["Polo", "45", "5,5"]):
            driver.answer(known, f"the new car's {answer!r}", answer,
                          FIRST_CAPTION["Erzeugen"] if index == 0 else " ")
        expected = {"Modell": "Polo", "km-Stand": "0"}
        seen = read_until(fields, lambda seen: seen == expected, STEP_TIMEOUT, "the new car",
                          [page])
        check(seen == expected, f"the new car replaces the old one: {seen}")

    # Esc in a prompt goes on with what it showed, "0": the new car's empty tank refuses the
    # drive of 0 km.
    known = {d["id"] for d in driver.dialogs()}
    driver.press("Fahren")
    prompt = driver.next_dialog(known, "the prompt for Esc")
    known.add(prompt["id"])
    page.keys(Keys.ESCAPE)
    driver.closed(prompt, "the prompt closed with Esc")
    caption, text = driver.message(known, "the message after Esc")
    check((caption, text) == ("Auto", "Der Tank ist leer!"),
          f"Esc in the prompt drives 0 km on the empty tank: {caption!r}, {text!r}")
    check(not driver.dialogs(), "no dialog is left open")

    # Closing the window with its title bar's last button ends the program, and the page says so.
    close = page.js(WINDOWS + """
        const buttons = [...windows[0].querySelectorAll(".title-bar .action-button")]
            .filter(b => b.style.display !== "none");
        const box = buttons[buttons.length - 1].getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];""")
    page.click(*close)
    status = read_until(lambda: page.js("""const status = document.getElementById("status");
                                           return status.hidden ? null : status.textContent;"""),
                        lambda seen: seen, STEP_TIMEOUT, "the page's word on the end", [page])
    check(status == "Auto ist beendet. Zum Neustart die Seite neu laden." and not page.windows(),
          f"closing the window ends the program: {status!r}")
    page.check_alive("the end of the scenario")
    check(not page.errors, f"the console has no errors: {page.errors}")
    check(server.host == "127.0.0.1", f"./run.sh --web serves on {server.host} alone")
    requested = server.requested()
    check(requested and {path for path, _ in requested} <= PAGE_FILES and
          all(code == "200" for _, code in requested),
          f"only the page's own files were asked for, each found: {sorted(requested)}")
    elsewhere = page.js("""return performance.getEntriesByType("resource")
        .map(e => e.name).filter(url => new URL(url).origin !== location.origin);""")
    check(not elsewhere, f"nothing was fetched from elsewhere: {elsewhere}")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The web page cnfconv.html in a real browser: headless Chromium, driven by
Selenium through chromedriver (Debian's chromium, chromium-driver and
python3-selenium).

Each case opens the page from disk (file://), chooses or drops the files of
a folder (or a tree of folders), types or taps keys on the page and looks at
what a user would see: the words above the check, the check of the files,
the screen, the status line and what to do, NEW.CNF as saved from the page,
and for a tree the table of its folders and the .zip saved from the page
(or the folder itself, upgraded in place in the origin-private file
system).  The screen is compared with the terminal transcripts in the
README, the check with the README's cnfcheck transcript, NEW.CNF with the
samples' expected files.  Cases run at the default size, at 1366x768 and
at 400x800 with touch, and read Chromium's accessibility tree.  The
browser's performance log of the whole session must show no network
request.  A screenshot of each state goes to the artifacts folder.

  page_test.py --page build-web/cnfconv.html [--artifacts DIR] [--time N]

--time N converts the release 2.3 sample N times and prints how long the
page takes, from opening it to the finished conversion; nothing is tested.

Exit status 77 (skipped) when the browser or Selenium is missing, unless
CNFCONV_WEB_STRICT is set.
"""

import argparse
import base64
import io
import json
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time
import unittest
import zipfile

TOP = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = TOP / "samples"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SKIP = 77
WAIT_S = 20

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:  # checked in main()
    webdriver = None

ARGS = None
DRIVER = None
# The browsers' own folders, removed at the end of the session.
PROFILES = []
DOWNLOADS = None
NETWORK_LOG = []  # (url, documentURL) of every Network.requestWillBeSent of the session
# What leaves the machine; the browser's own pages (chrome://) are in the
# browser, and data: and blob: URLs are in memory.
NETWORK_SCHEMES = ("http:", "https:", "ws:", "wss:", "ftp:")

sys.path.insert(0, str(TOP / "tests" / "support"))
from expected_run import LINE, NOT_A_MENU_KEY, RELEASES  # noqa: E402  (the model of a run)

# What the check says of a missing BRAXEL.XLT: the keys of the model's
# releases that read it ("only key 1 reads it").
_TABLE_KEYS = [release["key"] for release in RELEASES if release["reads_table"]]
TABLE_MISSING = ("BRAXEL.XLT: missing; only key " + _TABLE_KEYS[0] + " reads it"
                 if len(_TABLE_KEYS) == 1 else
                 "BRAXEL.XLT: missing; only keys " + ", ".join(_TABLE_KEYS[:-1]) + " and "
                 + _TABLE_KEYS[-1] + " read it")


def transcripts():
    """The README's terminal transcripts: {key line: screen lines}, the
    screen as the terminal showed it, each line without trailing blanks."""
    text = (TOP / "README.md").read_text(encoding="utf-8")
    section = text.split("<!-- transcripts:begin -->")[1].split("<!-- transcripts:end -->")[0]
    found = []
    lines = None
    for line in section.split("\n"):
        if line.startswith("    $ cnfconv"):
            lines = []
        elif lines is not None and line.startswith("    [exit status"):
            found.append(lines)
            lines = None
        elif lines is not None:
            lines.append(line[4:].rstrip())
    names = ("release-2", "release-3", "quit", "missing-xlt")
    assert len(found) == len(names), f"{len(found)} transcripts in the README"
    return dict(zip(names, found))


def cnfcheck_transcript():
    """What cnfcheck printed of each folder in the README's transcript of
    `cnfcheck samples/2.3 samples/3.1`: {folder: lines}, each line with its
    folder taken off the front, as the page tells them of its files."""
    text = (TOP / "README.md").read_text(encoding="utf-8")
    section = text.split("<!-- cnfcheck-transcript:begin -->")[1].split(
        "<!-- cnfcheck-transcript:end -->")[0]
    output = section.split("    $ cnfcheck samples/2.3 samples/3.1\n")[1].split("    $ ")[0]
    found = {}
    for line in output.split("\n"):
        for folder in ("samples/2.3", "samples/3.1"):
            for lead in (f"    {folder}/", f"    {folder}: "):
                if line.startswith(lead):
                    found.setdefault(folder, []).append(line[len(lead):])
    assert sorted(found) == ["samples/2.3", "samples/3.1"], found
    return found


def cnfcheck_diff_transcript():
    """The account's lines in the README's transcript of `cnfcheck --diff
    samples/2.3 samples/3.1`: {folder: lines}, each line without its folder
    and key, as the page shows them under what the new record keeps and
    drops."""
    text = (TOP / "README.md").read_text(encoding="utf-8")
    section = text.split("<!-- cnfcheck-transcript:begin -->")[1].split(
        "<!-- cnfcheck-transcript:end -->")[0]
    output = section.split("    $ cnfcheck --diff samples/2.3 samples/3.1\n")[1].split("    $ ")[0]
    found = {}
    for folder, key in (("samples/2.3", "1"), ("samples/3.1", "2")):
        lead = f"    {folder}: key {key}: "
        lines = [line[len(lead):] for line in output.split("\n") if line.startswith(lead)]
        # Those of the report without --diff are each key's ending.
        found[folder] = [line for line in lines if f"key {key}: {line}" not in CNFCHECK[folder]]
    assert all(found.values()), found
    return found


def start_browser(*flags):
    PROFILES.append(tempfile.mkdtemp(prefix="cnfconv-chromium."))
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1000,1150",
                 f"--user-data-dir={PROFILES[-1]}", *flags):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": DOWNLOADS})
    return driver


def keep_network_log(driver=None):
    for entry in (driver or DRIVER).get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            params = message["params"]
            NETWORK_LOG.append((params["request"]["url"], params.get("documentURL", "")))


def wait_for(what, condition):
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f"waited {WAIT_S} s for {what}")


# The sizes a case may run at: the test's window, a laptop's screen, and a
# phone's, with touch.
LAPTOP = (1366, 768)
PHONE = (400, 800)

# The words the page says of its own, taken from the task's text.
SUMMARY_RELEASE_2 = "A release 2.3 record with its table: press 1"
ALREADY = "already release 3.1a: nothing to convert"
KEEPS_AND_DROPS = {
    "samples/2.3": 'The new record keeps 1060 bytes of the old one and its version "2.3", takes '
                   'its input table from BRAXEL.XLT, and drops 303 bytes of the old one (302 of '
                   'them not zero).',
    "samples/3.1": 'The new record keeps 1729 bytes of the old one (its input table among them) '
                   'and its version "3.1", and drops 314 bytes of the old one (313 of them not '
                   'zero).',
}
# The old bytes each sample's new record drops, from the record layouts.
DROPPED = {"samples/2.3": "dropped: old bytes 1060-1362 (303 bytes, 302 not zero)",
           "samples/3.1": "dropped: old bytes 1729-2042 (314 bytes, 313 not zero)"}


def sample(name):
    return (SAMPLES / name).read_bytes()


def with_line(table, number, line):
    """The table with its line `number` (from 1) replaced."""
    lines = table.split(b"\r\n")
    lines[number - 1] = line
    return b"\r\n".join(lines)


class Page(unittest.TestCase):
    """One page, opened anew for each case."""

    def setUp(self):
        self.driver = DRIVER
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        self.open_page()
        # The chosen files lie in a folder whose name has blanks and a
        # letter beyond ASCII (the file input takes one path a line).
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv page ü."))
        # A case may start afresh more than once; each folder goes.
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        for old in pathlib.Path(DOWNLOADS).iterdir():
            old.unlink()

    def tearDown(self):
        keep_network_log(self.driver)

    def open_page(self, page=None):
        self.driver.get(pathlib.Path(page or ARGS.page).resolve().as_uri())
        wait_for("the page to be ready",
                 lambda: self.driver.execute_script("return document.documentElement.dataset.ready"))

    def size(self, width, height, touch=False):
        """The page at this size of window, as on a phone with touch."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": touch})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch})
        self.open_page()

    # What the page shows.

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def text(self, id_):
        return self.element(id_).text

    def screen_lines(self):
        """The screen's rows, without trailing blanks, and no empty rows below the last."""
        rows = self.element("screen").get_attribute("textContent").split("\n")
        rows = [row.rstrip() for row in rows]
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def status(self):
        return self.element("status").text

    def shot(self, name):
        pathlib.Path(ARGS.artifacts).mkdir(parents=True, exist_ok=True)
        self.driver.save_screenshot(str(pathlib.Path(ARGS.artifacts) / f"{name}.png"))

    def in_view(self, id_):
        """Whether the whole element stands in the window."""
        return self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            " return r.width > 0 && r.top >= -1 && r.left >= -1 &&"
            " r.bottom <= innerHeight + 1 && r.right <= innerWidth + 1;", self.element(id_))

    def focused(self):
        return self.driver.execute_script("return document.activeElement.id")

    # What a user does.

    def folder(self, files, where=None):
        """Files in a scratch folder: {name: bytes or a sample's path}."""
        where = where or self.scratch
        where.mkdir(parents=True, exist_ok=True)
        paths = []
        for name, content in files.items():
            path = where / name
            path.write_bytes(content if isinstance(content, bytes) else sample(content))
            paths.append(str(path))
        return paths

    def choose(self, files, where=None, menu=True):
        self.element("files").send_keys("\n".join(self.folder(files, where)))
        if menu:
            self.wait_for_menu()
        else:
            wait_for("the check", lambda: self.text("check"))

    def drop(self, files):
        """Drops the files on the page, as from a file manager."""
        items = [[name, base64.b64encode(pathlib.Path(path).read_bytes()).decode()]
                 for name, path in zip(files, self.folder(files))]
        self.driver.execute_script("""
            const transfer = new DataTransfer();
            for (const [name, data] of arguments[0]) {
              const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
              transfer.items.add(new File([bytes], name));
            }
            document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
            """, items)
        self.wait_for_menu()

    def drag_in(self, path):
        """Drags a folder of the disk onto the page, through the browser's own drag."""
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent", {
                "type": kind, "x": 50, "y": 50,
                "data": {"items": [], "files": [str(path)], "dragOperationsMask": 1}})

    def wait_for_menu(self):
        wait_for("the prompt", lambda: any(line.startswith(LINE["kPrompt"].rstrip())
                                           for line in self.screen_lines()))

    def press(self, *keys, modifier=None):
        actions = ActionChains(self.driver)
        if modifier:
            actions.key_down(modifier)
        for key in keys:
            actions.send_keys(key)
        if modifier:
            actions.key_up(modifier)
        actions.perform()

    def tap(self, element):
        """A finger on the touch screen, on the element's middle."""
        box = self.driver.execute_script(
            "arguments[0].scrollIntoView({block: 'center'});"
            " const r = arguments[0].getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2];", element)
        point = {"x": box[0], "y": box[1]}
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchStart", "touchPoints": [point]})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchEnd", "touchPoints": []})

    def key_button(self, key):
        return self.driver.find_element(By.CSS_SELECTOR, f"#keys button[data-key='{key}']")

    def wait_for_end(self):
        return wait_for("the end of the run",
                        lambda: self.status() if self.status().startswith("exit status") else None)

    def changes_shown(self):
        """What the new record keeps and drops, as the page tells it: the
        words and the lines (shown or folded); None when the page tells
        none."""
        lines = self.element("changes").get_attribute("textContent")
        if not self.element("what-changes").is_displayed():
            self.assertEqual(lines, "")
            return None
        return self.text("changes-summary"), lines.rstrip("\n").split("\n")

    def prompt_in_view(self):
        """Whether the screen's row with the menu's prompt stands in the window."""
        return self.driver.execute_script(
            "const row = [...document.querySelectorAll('#screen .row')]"
            ".find((r) => r.textContent.startsWith(arguments[0]));"
            " const r = row.getBoundingClientRect();"
            " return r.top >= 0 && r.bottom <= innerHeight;", LINE["kPrompt"].rstrip())

    def above(self, upper, lower):
        """Whether the element `upper` ends above the top of `lower`."""
        return self.driver.execute_script(
            "return arguments[0].getBoundingClientRect().bottom <="
            " arguments[1].getBoundingClientRect().top", self.element(upper), self.element(lower))

    def save(self, link_id, name=None):
        """Clicks the link and gives the bytes of the file it saves, by the
        name it is saved under; NEW.CNF's name tells where it came from."""
        link = self.element(link_id)
        name = name or link.get_attribute("download")
        if link_id in ("download", "leftover"):
            self.assertTrue(name.endswith("NEW.CNF"), name)
        self.assertEqual(link.get_attribute("download"), name)
        saved = pathlib.Path(DOWNLOADS) / name
        saved.unlink(missing_ok=True)
        link.click()
        wait_for(f"{name} to be saved", saved.exists)
        wait_for(f"{name} to be whole",
                 lambda: not list(pathlib.Path(DOWNLOADS).glob("*.crdownload")))
        return saved.read_bytes()

    def assert_nothing_to_save(self):
        for id_ in ("download", "show-leftover", "leftover"):
            self.assertFalse(self.element(id_).is_displayed(), id_)

    def ax_node(self, id_):
        """The element's node in Chromium's accessibility tree."""
        document = self.driver.execute_cdp_cmd("DOM.getDocument", {"depth": 0})
        node = self.driver.execute_cdp_cmd("DOM.querySelector", {
            "nodeId": document["root"]["nodeId"], "selector": f"#{id_}"})
        found = self.driver.execute_cdp_cmd("Accessibility.getPartialAXTree", {
            "nodeId": node["nodeId"], "fetchRelatives": False})["nodes"]
        return found[0]

    # The cases of one folder.

    def test_release_2_converts_as_in_a_terminal(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        check = self.text("check").split("\n")
        self.assertIn("BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1", check)
        self.assertEqual(check[-1], "converts with key 1")
        self.assertEqual(check, CNFCHECK["samples/2.3"])
        self.shot("release-2-menu")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-2"])
        self.assertEqual(self.save("download"), sample("2.3/expected-NEW.CNF"))
        self.assertFalse(self.element("show-leftover").is_displayed())
        self.shot("release-2")

    def test_release_3_converts_as_in_a_terminal(self):
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        check = self.text("check").split("\n")
        self.assertEqual(check[-1], "converts with key 2")
        self.assertEqual(check, CNFCHECK["samples/3.1"])
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-3"])
        self.assertEqual(self.save("download"), sample("3.1/expected-NEW.CNF"))
        self.shot("release-3")

    def test_the_wrong_key(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.assertIn("key 2: Runtime error 100 at 0001:000E. (status 100)",
                      self.text("check").split("\n"))
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 100; NEW.CNF 0 bytes")
        lines = self.screen_lines()
        self.assertEqual(lines[-2:], [LINE["kCreatingNew"], "Runtime error 100 at 0001:000E."])
        self.assertFalse(self.element("download").is_displayed())
        self.assertFalse(self.element("next-steps").is_displayed())
        # What to do, in plain words.
        self.assertEqual(self.text("advice"), "Key 2 was the wrong key: this BRAXEL.CNF is a "
                         "release 2.3 record. Start again and press 1.")
        # What cnfconv leaves is there only on request, and says what it is.
        self.assertFalse(self.element("leftover").is_displayed())
        self.element("show-leftover").click()
        self.assertIn("failed run", self.text("leftover"))
        self.assertEqual(self.save("leftover"), b"")
        self.shot("wrong-key")

    def test_a_missing_table(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF"})
        self.assertIn(TABLE_MISSING, self.text("check"))
        self.assertIsNone(self.changes_shown())
        self.assertEqual(self.text("summary"),
                         "A release 2.3 record, but its table BRAXEL.XLT was not chosen with it: "
                         "choose BRAXEL.CNF and BRAXEL.XLT together (both at once, or drop both "
                         "on the page).")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 1; NEW.CNF 0 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["missing-xlt"])
        self.assertFalse(self.element("download").is_displayed())
        self.assertEqual(self.text("advice"),
                         "BRAXEL.XLT was not chosen with BRAXEL.CNF: start again and choose "
                         "BRAXEL.CNF and BRAXEL.XLT together (both at once, or drop both on the "
                         "page).")
        self.element("show-leftover").click()
        self.assertEqual(self.save("leftover"), b"")
        self.shot("missing-table")

    def test_a_broken_table(self):
        table = sample("2.3/BRAXEL.XLT")
        self.assertEqual(table.split(b"\r\n")[132], b"130")
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": with_line(table, 133, b"13O")})
        # Before the menu's key: the line of the table, as cnfcheck tells it.
        check = self.text("check").split("\n")
        self.assertIn("BRAXEL.XLT:133:1: '13O' is not a number", check)
        self.assertEqual(check[-1], "does not convert: key 1 ends with "
                                    "Runtime error 106 at 0003:0001. (status 106)")
        # Lines 65 and 130 of the table are empty: 130 entries stand on lines 1 to 132.
        self.assertEqual(check, [
            "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
            'BRAXEL.CNF: key 1 reads the version "2.3"',
            "BRAXEL.XLT: 1411 bytes: 130 entries, from lines 1 to 132, then one that is not a "
            "number",
            "BRAXEL.XLT:133:1: '13O' is not a number",
            "NEW.CNF: absent: the run creates it",
            "key 1: Runtime error 106 at 0003:0001. (status 106)",
            "key 2: Runtime error 100 at 0001:000E. (status 100)",
            "does not convert: key 1 ends with Runtime error 106 at 0003:0001. (status 106)",
        ])
        self.assertEqual(self.text("summary"), "A release 2.3 record, but line 133 of its table "
                         "BRAXEL.XLT is not a number: correct the table first.")
        self.assertEqual(self.element("summary").get_attribute("class"), "trouble")
        self.assertIsNone(self.changes_shown())
        self.shot("broken-table-menu")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 106; NEW.CNF 0 bytes")
        self.assertEqual(self.screen_lines()[-2:],
                         [LINE["kMovingTable"], "Runtime error 106 at 0003:0001."])
        self.assertFalse(self.element("download").is_displayed())
        self.assertTrue(self.text("advice").startswith(
            "Line 133 of BRAXEL.XLT holds '13O', which is not a number."), self.text("advice"))
        self.shot("broken-table")

    def test_q_quits(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.press("q")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF not created")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["quit"])
        self.assert_nothing_to_save()
        self.shot("quit")

    def test_keys_without_a_character_quit(self):
        # PgDn and Alt+F10 give 0 and then the scan codes of 'Q' and 'q'.
        for name, keys, modifier in (("pgdn", [Keys.PAGE_DOWN], None),
                                     ("alt-f10", [Keys.F10], Keys.ALT)):
            with self.subTest(name):
                self.setUp()
                self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
                self.press(*keys, modifier=modifier)
                self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF not created")
                self.assertEqual(self.screen_lines(), TRANSCRIPTS["quit"])
                self.assert_nothing_to_save()
                self.shot(name)

    def test_other_keys_are_ignored(self):
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        menu = self.screen_lines()
        for key, modifier in ((NOT_A_MENU_KEY, None), ("0", None), (Keys.ENTER, None), (Keys.ESCAPE, None),
                              (" ", None), ("a", None), (Keys.F1, None), (Keys.ARROW_UP, None),
                              (Keys.F5, None), ("x", Keys.ALT)):
            self.press(key, modifier=modifier)
            time.sleep(0.05)
            self.assertEqual(self.screen_lines(), menu, repr(key))
            self.assertFalse(self.status().startswith("exit status"), repr(key))
        self.shot("ignored-keys")
        # Alt+M answers 2.
        self.press("m", modifier=Keys.ALT)
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-3"])

    def test_the_break_key(self):
        # Ctrl+Break, and Ctrl+C with no text selected on the page.
        for name, key in (("break", Keys.PAUSE), ("ctrl-c", "c")):
            with self.subTest(name):
                self.setUp()
                self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF"})
                self.press(key, modifier=Keys.CONTROL)
                self.assertEqual(self.wait_for_end(), "exit status 255; NEW.CNF not created")
                self.assertEqual(self.screen_lines(), TRANSCRIPTS["quit"][:-1] + [
                    TRANSCRIPTS["quit"][-1].ljust(29) + "^C"])
                self.assertEqual(self.text("advice"),
                                 "The run was interrupted: start again to convert.")
                self.shot(name)

    def test_code_page_437_glyphs_on_the_screen(self):
        # A release 3.x record read with key 1 takes its version text from
        # bytes that show as code page 437 glyphs, 0x9E among them.
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertIn(LINE["kMovingVersion"] + "/Ty\u20a7", self.screen_lines())
        self.shot("glyphs")

    def test_dropped_files_match_without_regard_to_case(self):
        self.drop({"braxel.cnf": "2.3/BRAXEL.CNF", "Braxel.Xlt": "2.3/BRAXEL.XLT",
                   "notes.txt": b"not read\r\n"})
        self.assertIn("braxel.cnf (1368 bytes)", self.text("chosen"))
        self.assertEqual(self.text("check").split("\n")[-1], "converts with key 1")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.save("download"), sample("2.3/expected-NEW.CNF"))

    def test_start_again_with_other_files(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF"})
        # While the menu waits: the run ends as by the break key, and the page is as new.
        self.element("again").click()
        wait_for("the page to start again", lambda: self.status() == "Choose the files of the folder.")
        self.assertEqual(self.screen_lines(), [])
        self.assertEqual(self.text("check"), "")
        self.assertEqual(self.text("summary"), "")
        self.assertIsNone(self.changes_shown())
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertIsNotNone(self.changes_shown())
        # After a run.
        self.element("again").click()
        wait_for("the page to start again", lambda: self.status() == "Choose the files of the folder.")
        self.assert_nothing_to_save()
        self.assertIsNone(self.changes_shown())
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-2"])
        self.shot("start-again")

    # An already converted record.

    def test_an_already_converted_record_is_left_alone(self):
        self.choose({"BRAXEL.CNF": "2.3/expected-NEW.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"},
                    menu=False)
        # Told first: a key's run would only convert it again.
        self.assertEqual(self.text("check").split("\n")[0], ALREADY)
        self.assertEqual(self.text("summary"), "Already a release 3.1a record: nothing to "
                         "convert. Keep this BRAXEL.CNF as it is.")
        self.assertEqual(self.element("summary").get_attribute("class"), "fine")
        self.assertIsNone(self.changes_shown())
        self.assertTrue(self.element("current").is_displayed())
        self.assertEqual(self.status(),
                         "Nothing to convert: this BRAXEL.CNF is already a release 3.1a record.")
        # No menu runs, and a key does nothing.
        self.assertEqual(self.screen_lines(), [])
        self.press("1")
        time.sleep(0.2)
        self.assertEqual(self.screen_lines(), [])
        self.assert_nothing_to_save()
        self.assertFalse(self.element("keys").is_displayed())
        self.shot("already")
        # Only on purpose: the run, and what it made offered as no usable record.
        self.element("run-anyway").click()
        self.wait_for_menu()
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertFalse(self.element("download").is_displayed())
        self.assertFalse(self.element("next-steps").is_displayed())
        self.assertIn("already release 3.1a", self.text("advice"))
        self.assertFalse(self.element("leftover").is_displayed())
        self.element("show-leftover").click()
        self.assertIn("not a usable record", self.text("leftover"))
        self.assertEqual(len(self.save("leftover")), 3072)
        self.assertIsNone(self.changes_shown())
        self.shot("already-on-purpose")

    # After success: the steps, and a name that tells where the record came from.

    def test_the_steps_after_success_and_the_saved_name(self):
        site_a = self.scratch / "site A"
        self.folder({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"}, site_a)
        changed = time.mktime((2024, 3, 1, 10, 22, 0, 0, 0, -1))
        os.utime(site_a / "BRAXEL.CNF", (changed, changed))
        self.element("files").send_keys(f"{site_a}/BRAXEL.CNF\n{site_a}/BRAXEL.XLT")
        self.wait_for_menu()
        self.press("1")
        self.wait_for_end()
        steps = self.text("next-steps")
        first = steps.index("rename the old BRAXEL.CNF to BRAXEL.OLD")
        self.assertLess(first, steps.index("put the saved file in that folder under the name "
                                           "BRAXEL.CNF"))
        self.assertNotIn("rename NEW.CNF to BRAXEL.CNF", steps)
        # Named after the files, by the old record's time, unless told otherwise.
        self.assertEqual(self.element("download").get_attribute("download"),
                         "BRAXEL.CNF of 2024-03-01 10.22 - NEW.CNF")
        self.shot("saved-name")
        name = self.element("save-name")
        name.clear()
        name.send_keys("site A")
        first_saved = self.save("download", "site A - NEW.CNF")
        # A second folder's record, saved beside the first, is not mixed up with it.
        self.element("again").click()
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"}, self.scratch / "site B")
        self.press("2")
        self.wait_for_end()
        self.element("save-name").clear()
        self.element("save-name").send_keys("site B")
        second_saved = self.save("download", "site B - NEW.CNF")
        self.assertEqual(first_saved, sample("2.3/expected-NEW.CNF"))
        self.assertEqual(second_saved, sample("3.1/expected-NEW.CNF"))
        self.assertEqual((pathlib.Path(DOWNLOADS) / "site A - NEW.CNF").read_bytes(), first_saved)

    # Sizes and touch.

    def test_the_end_in_view_on_a_laptop(self):
        self.size(*LAPTOP)
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        # The words on the files and the menu are in view when the key is wanted.
        self.assertTrue(self.in_view("summary"))
        self.shot("laptop-menu")
        self.press("1")
        self.wait_for_end()
        for id_ in ("status", "download"):
            self.assertTrue(self.in_view(id_), id_)
        self.assertEqual(self.focused(), "download")
        self.shot("laptop-done")
        # A key on the focused link does not follow it, and Enter saves.
        self.press(Keys.ENTER)
        wait_for("NEW.CNF to be saved", lambda: list(pathlib.Path(DOWNLOADS).glob("*NEW.CNF")))
        self.element("again").click()
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.press("2")
        self.wait_for_end()
        for id_ in ("status", "advice", "again"):
            self.assertTrue(self.in_view(id_), id_)
        self.assertEqual(self.focused(), "again")
        self.shot("laptop-wrong-key")

    def test_a_narrow_touch_screen(self):
        self.size(*PHONE, touch=True)
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        # The page does not scroll sideways, and the screen shows all its 80 columns.
        widths = self.driver.execute_script(
            "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
        self.assertEqual(widths, [PHONE[0], PHONE[0]])
        row = self.driver.execute_script("""
            const screen = document.getElementById('screen');
            const cell = screen.querySelectorAll('.row')[2];
            const range = document.createRange();
            range.selectNodeContents(cell);
            const text = range.getBoundingClientRect();
            const box = screen.getBoundingClientRect();
            const s = getComputedStyle(screen);
            return [cell.textContent.trimEnd(), text.right,
                    box.right - parseFloat(s.paddingRight), screen.scrollWidth,
                    screen.clientWidth];""")
        self.assertTrue(row[0].endswith("[1]   Version 2.0 - 2.3  to  3.1a"), row[0])
        self.assertLessEqual(row[1], row[2] + 0.5)
        self.assertLessEqual(row[3], row[4])
        self.shot("phone-menu")
        # The keys on the page, tapped.
        self.assertTrue(self.key_button("1").is_displayed())
        keys = [release["key"] for release in RELEASES] + ["Q"]
        self.assertEqual([b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#keys button")],
                         keys)
        self.assertEqual(self.status(), "cnfconv is running: type its keys here ("
                         + ", ".join(keys[:-1]) + " or " + keys[-1]
                         + " at the menu; Ctrl+Break or Ctrl+C interrupts it).")
        self.tap(self.key_button("1"))
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-2"])
        self.assertFalse(self.element("keys").is_displayed())
        self.assertTrue(self.in_view("download"))
        self.assertEqual(self.save("download"), sample("2.3/expected-NEW.CNF"))
        self.shot("phone-done")
        for key, files, end, transcript in (
                ("2", {"BRAXEL.CNF": "3.1/BRAXEL.CNF"}, "exit status 0; NEW.CNF 3072 bytes",
                 "release-3"),
                ("Q", {"BRAXEL.CNF": "3.1/BRAXEL.CNF"}, "exit status 0; NEW.CNF not created",
                 "quit")):
            with self.subTest(key):
                self.element("again").click()
                self.choose(files)
                self.tap(self.key_button(key))
                self.assertEqual(self.wait_for_end(), end)
                self.assertEqual(self.screen_lines(), TRANSCRIPTS[transcript])

    def test_the_screen_keeps_its_size_where_it_fits(self):
        for width, height in ((1000, 1150), LAPTOP):
            with self.subTest(f"{width}x{height}"):
                self.size(width, height)
                size = self.driver.execute_script(
                    "return getComputedStyle(document.getElementById('screen')).fontSize")
                self.assertEqual(size, "15px")

    # Plain words first.

    def test_plain_words_above_the_check(self):
        self.assertIn("BRAXEL.CNF and BRAXEL.XLT together", self.text("choose"))
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT",
                     "notes.txt": b"x", "NEW.CNF": b"mine"})
        self.assertEqual(self.text("summary"), SUMMARY_RELEASE_2)
        self.assertEqual(self.element("summary").get_attribute("class"), "fine")
        above = self.driver.execute_script(
            "return document.getElementById('summary').getBoundingClientRect().bottom <="
            " document.getElementById('check').getBoundingClientRect().top")
        self.assertTrue(above)
        self.assertEqual(self.text("unused").split("\n"), [
            "notes.txt: not used: the run reads only BRAXEL.CNF and BRAXEL.XLT",
            "NEW.CNF: not used: the run makes NEW.CNF anew, and the page keeps it apart"])
        # The place of what the new record keeps and drops: before the screen.
        before = self.driver.execute_script(
            "return !!(document.getElementById('what-changes').compareDocumentPosition("
            "document.getElementById('screen')) & Node.DOCUMENT_POSITION_FOLLOWING)")
        self.assertTrue(before)
        self.shot("plain-words")
        self.element("again").click()
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.assertEqual(self.text("summary"), "A release 3.1 record: press 2")
        self.assertEqual(self.text("unused"), "BRAXEL.XLT: not used: a release 3.0 to 3.1 record "
                         "needs no table (key 2 does not read it)")

    # What the new record keeps and drops, told before the key.

    def test_what_the_new_record_keeps_and_drops(self):
        cases = (("samples/2.3", {"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"},
                  "1", "release-2"),
                 ("samples/3.1", {"BRAXEL.CNF": "3.1/BRAXEL.CNF"}, "2", "release-3"))
        for size, touch in ((None, False), (LAPTOP, False), (PHONE, True)):
            for folder, files, key, transcript in cases:
                name = f"{folder[-3:]}-{'x'.join(map(str, size)) if size else 'default'}"
                with self.subTest(name):
                    if size:
                        self.size(*size, touch=touch)
                    else:
                        self.open_page()
                    self.choose(files)
                    words, lines = self.changes_shown()
                    self.assertEqual(self.text("what-changes-title"),
                                     "What the new record keeps and drops")
                    # In plain words first, then the lines of cnfcheck --diff.
                    self.assertEqual(words, KEEPS_AND_DROPS[folder])
                    self.assertIn(DROPPED[folder], lines)
                    self.assertEqual(lines, CHANGES[folder])
                    # Between the check and the screen; while the key is
                    # wanted, the words in view with the summary above them,
                    # and where the window is wide enough the lines too and
                    # the menu's prompt.  On a phone the lines are folded.
                    self.assertTrue(self.above("check", "what-changes"))
                    self.assertTrue(self.above("what-changes", "screen"))
                    self.assertTrue(self.in_view("summary"))
                    self.assertTrue(self.in_view("changes-summary"))
                    if touch:
                        self.assertFalse(self.element("changes").is_displayed())
                        self.shot(f"what-changes-{name}-folded")
                        self.tap(self.driver.find_element(By.CSS_SELECTOR,
                                                          "#changes-ranges summary"))
                    else:
                        self.assertTrue(self.prompt_in_view())
                    self.assertTrue(self.element("changes").is_displayed())
                    self.assertEqual(self.text("changes").split("\n"), lines)
                    self.assertTrue(self.above("changes-summary", "changes"))
                    # Long lines wrap: the page does not scroll sideways.
                    widths = self.driver.execute_script(
                        "return [document.documentElement.scrollWidth,"
                        " document.documentElement.clientWidth]")
                    self.assertEqual(widths[0], widths[1])
                    self.shot(f"what-changes-{name}")
                    # The key's run makes the record told.
                    if touch:
                        self.tap(self.key_button(key))
                    else:
                        self.press(key)
                    self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
                    self.assertEqual(self.screen_lines(), TRANSCRIPTS[transcript])
                    self.assertEqual(self.changes_shown(), (words, lines))

    def test_the_account_is_a_region(self):
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        self.driver.execute_cdp_cmd("Accessibility.enable", {})
        node = self.ax_node("what-changes")
        self.assertFalse(node.get("ignored"), node)
        self.assertEqual(node["role"]["value"], "region")
        self.assertEqual(node["name"]["value"], "What the new record keeps and drops")

    # Faults that once passed every test of the page.

    def test_files_chosen_again_replace_the_earlier_ones(self):
        # After a run, and while a run waits at its menu.
        for waiting in (False, True):
            with self.subTest(waiting=waiting):
                self.setUp()
                self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
                if not waiting:
                    self.press("1")
                    self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
                # (The driver adds to the files chosen before, unless cleared.)
                self.element("files").clear()
                self.element("files").send_keys(str(self.scratch / "BRAXEL.CNF"))
                wait_for("the new choice", lambda: "BRAXEL.XLT" not in self.text("chosen"))
                self.wait_for_menu()
                self.assertIn(TABLE_MISSING, self.text("check"))
                self.assertIsNone(self.changes_shown())
                self.press("1")
                self.assertEqual(self.wait_for_end(), "exit status 1; NEW.CNF 0 bytes")
                self.assertEqual(self.screen_lines(), TRANSCRIPTS["missing-xlt"])
                self.assertFalse(self.element("download").is_displayed())

    def test_a_chosen_new_cnf_is_never_the_result(self):
        mine = b"my own NEW.CNF " * 400  # 6000 bytes
        files = {"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT", "NEW.CNF": mine}
        # Q: nothing made, nothing offered.
        self.choose(files)
        self.press("q")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF not created")
        self.assert_nothing_to_save()
        # The wrong key: what the run left is the empty file it made.
        self.element("again").click()
        self.choose(files)
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 100; NEW.CNF 0 bytes")
        self.element("show-leftover").click()
        self.assertEqual(self.save("leftover"), b"")
        # Done: the new record, exactly, and nothing of the chosen file.
        self.element("again").click()
        self.choose(files)
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.save("download"), sample("2.3/expected-NEW.CNF"))

    def test_names_are_matched_whole(self):
        for name in ("BRAXEL.CNF.2", "BRAXEL.CN", "XBRAXEL.CNF", "BRAXEL.CNF~"):
            with self.subTest(name):
                self.setUp()
                self.choose({name: "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
                self.assertEqual(self.text("check").split("\n")[0], "BRAXEL.CNF: missing")
                self.assertTrue(self.text("summary").startswith("No BRAXEL.CNF among"))
                self.press("1")
                self.assertEqual(self.wait_for_end(), "exit status 2; NEW.CNF not created")
        for name in ("BRAXEL.XLT.BAK", "BRAXEL.XL"):
            with self.subTest(name):
                self.setUp()
                self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", name: "2.3/BRAXEL.XLT"})
                self.press("1")
                self.assertEqual(self.wait_for_end(), "exit status 1; NEW.CNF 0 bytes")

    # Accessibility.

    def test_the_accessibility_tree(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.driver.execute_cdp_cmd("Accessibility.enable", {})
        for id_, role, name in (
                ("check-block", "region", "What cnfcheck says about the chosen files"),
                ("screen", "log", "The screen of cnfconv"),
                ("keys", "group", "The menu's keys, for a touch screen"),
                ("status", "status", None)):
            with self.subTest(id_):
                node = self.ax_node(id_)
                self.assertFalse(node.get("ignored"), node)
                self.assertEqual(node["role"]["value"], role)
                if name:
                    self.assertEqual(node["name"]["value"], name)

    def test_keys_reach_the_run_from_the_page_controls(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        # "Start again" has the focus: the menu's key still reaches the run.
        self.driver.execute_script("document.getElementById('again').focus()")
        self.assertEqual(self.focused(), "again")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-2"])
        # Enter on a button is the button's own: it starts again.
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        self.driver.execute_script("document.getElementById('again').focus()")
        self.press(Keys.ENTER)
        wait_for("the page to start again", lambda: self.status() == "Choose the files of the folder.")
        # On the file chooser too.
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        self.driver.execute_script("document.getElementById('files').focus()")
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")

    # A tree of folders.

    def lay_out_tree(self, top):
        """A tree of BRAXEL folders of every kind, with its files' times:
        {path below top: (bytes, time)}."""
        changed = int(time.mktime((2023, 5, 6, 7, 8, 10, 0, 0, -1)))
        files = {
            "site a/BRAXEL.CNF": sample("2.3/BRAXEL.CNF"),
            "site a/BRAXEL.XLT": sample("2.3/BRAXEL.XLT"),
            "site a/NEW.CNF": b"left from an earlier run",
            "site a/notes.txt": b"site a\r\n",
            "deep/er/braxel.cnf": sample("3.1/BRAXEL.CNF"),
            "done/BRAXEL.CNF": sample("2.3/expected-NEW.CNF"),
            "done/BRAXEL.OLD": sample("2.3/BRAXEL.CNF"),
            "broken/BRAXEL.CNF": sample("2.3/BRAXEL.CNF"),
            "broken/BRAXEL.XLT": with_line(sample("2.3/BRAXEL.XLT"), 133, b"13O"),
            "taken/BRAXEL.CNF": sample("3.1/BRAXEL.CNF"),
            "taken/BRAXEL.OLD": b"someone's own",
            "odd/BRAXEL.CNF": bytes(1500),
            "prefix/BRAXEL.CNF.2": sample("2.3/BRAXEL.CNF"),
            "top.txt": b"the top\r\n",
        }
        laid = {}
        for n, (path, content) in enumerate(sorted(files.items())):
            target = top / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(content)
            stamp = changed + 2 * n
            os.utime(target, (stamp, stamp))
            laid[path] = (content, stamp)
        return laid

    TREE_ROWS = [
        ("broken", "failed", "failed: Runtime error 106 at 0003:0001. (status 106); "
                             "BRAXEL.XLT:133:1: '13O' is not a number"),
        ("deep/er", "upgraded", "upgraded from release 3.0 - 3.1 (key 2); the old record is "
                                "BRAXEL.OLD"),
        ("done", "already", "already release 3.1a"),
        ("odd", "skipped", "skipped: BRAXEL.CNF is 1500 bytes: neither release 2.x (1368) nor "
                           "3.x (2048)"),
        ("site a", "upgraded", "upgraded from release 2.0 - 2.3 (key 1); the old record is "
                               "BRAXEL.OLD"),
        ("taken", "skipped", "skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under another name or remove it, and run again"),
    ]
    TREE_SUMMARY = "6 folders: 2 upgraded, 1 already, 2 skipped, 1 failed"

    def rows(self):
        return [(row.find_element(By.CSS_SELECTOR, "td:first-child").get_attribute("textContent"),
                 row.get_attribute("data-action"),
                 row.find_element(By.CSS_SELECTOR, "td:last-child").text)
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#folders tbody tr")]

    def watch_progress(self):
        """Notes each value the progress bar takes from here on."""
        self.driver.execute_script("""
            window.progressSeen = [];
            const bar = document.getElementById('tree-progress');
            new MutationObserver(() => window.progressSeen.push([bar.value, bar.max,
                !document.getElementById('tree-progress-line').hidden]))
              .observe(bar, {attributes: true});""")

    def expected_zip(self, name, laid):
        """The .zip's files as the task tells them: {path: bytes}."""
        upgraded = {"site a/BRAXEL.CNF": sample("2.3/expected-NEW.CNF"),
                    "site a/BRAXEL.OLD": sample("2.3/BRAXEL.CNF"),
                    "deep/er/braxel.cnf": sample("3.1/expected-NEW.CNF"),
                    "deep/er/BRAXEL.OLD": sample("3.1/BRAXEL.CNF")}
        files = {f"{name}/{path}": content for path, (content, _) in laid.items()}
        files.update({f"{name}/{path}": content for path, content in upgraded.items()})
        return files

    def check_zip(self, data, name, laid):
        archive = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(archive.testzip())
        files = {info.filename: archive.read(info) for info in archive.infolist()
                 if not info.is_dir()}
        report = files.pop("cnfupgrade report.txt").decode()
        self.assertEqual(files, self.expected_zip(name, laid))
        # Each file not upgraded keeps its time (a .zip keeps it to two seconds).
        for info in archive.infolist():
            path = info.filename[len(name) + 1:]
            if path in laid and f"{name}/{path}" not in (
                    f"{name}/site a/BRAXEL.CNF", f"{name}/deep/er/braxel.cnf"):
                self.assertAlmostEqual(time.mktime(info.date_time + (0, 0, -1)), laid[path][1],
                                       delta=2, msg=path)
        self.assertEqual(report.split("\r\n"), [
            f"{name}/{folder}: {words}" if " " not in f"{name}/{folder}"
            else f"'{name}/{folder}': {words}" for folder, _, words in self.TREE_ROWS
        ] + [self.TREE_SUMMARY, ""])
        return archive

    def test_a_tree_of_folders_to_a_zip(self):
        top = self.scratch / "sites"
        laid = self.lay_out_tree(top)
        self.watch_progress()
        self.element("tree").send_keys(str(top))
        wait_for("the .zip", lambda: self.element("zip").is_displayed())
        self.assertEqual(self.rows(), [(f"sites/{folder}", action, words)
                                       for folder, action, words in self.TREE_ROWS])
        self.assertEqual(self.text("tree-status"),
                         f"{self.TREE_SUMMARY}. Nothing on the disk is changed: save the .zip.")
        seen = self.driver.execute_script("return window.progressSeen")
        self.assertIn([0, 6, True], seen)
        self.assertIn([6, 6, True], seen)
        self.assertEqual(self.focused(), "zip")
        self.shot("tree-zip")
        data = self.save("zip", "sites (upgraded).zip")
        self.check_zip(data, "sites", laid)
        # The folder itself is as it was.
        for path, (content, stamp) in laid.items():
            self.assertEqual((top / path).read_bytes(), content, path)
        self.assertFalse((top / "site a" / "BRAXEL.OLD").exists())
        self.assertIn("sites/site a: upgraded", self.save("tree-report", "sites cnfupgrade report.txt")
                      .decode().replace("'", ""))

    def test_a_dropped_tree_of_folders(self):
        # Names with a blank, a line end and letters beyond ASCII.
        top = self.scratch / "Sites ü\nB"
        laid = self.lay_out_tree(top)
        self.size(*LAPTOP)
        self.drag_in(top)
        wait_for("the .zip", lambda: self.element("zip").is_displayed())
        self.assertEqual([(folder, action) for folder, action, _ in self.rows()],
                         [(f"Sites ü\nB/{folder}", action) for folder, action, _ in self.TREE_ROWS])
        self.assertTrue(self.in_view("zip"))
        # Chromium gives the folder itself: it can be upgraded in place.
        self.assertTrue(self.element("in-place").is_displayed())
        self.shot("tree-dropped")
        archive = zipfile.ZipFile(io.BytesIO(self.save("zip", "Sites ü_B (upgraded).zip")))
        names = {info.filename for info in archive.infolist() if not info.is_dir()}
        self.assertEqual(names, {"cnfupgrade report.txt"} | set(self.expected_zip("Sites ü\nB", laid)))

    def test_a_tree_with_no_braxel_folder(self):
        top = self.scratch / "empty"
        self.folder({"readme.txt": b"x", "BRAXEL.CNF.2": "2.3/BRAXEL.CNF"}, top / "sub")
        self.element("tree").send_keys(str(top))
        wait_for("the words", lambda: self.text("tree-status").startswith("No folder"))
        self.assertEqual(self.text("tree-status"), "No folder in empty holds a BRAXEL.CNF: choose "
                         "the folder that holds the BRAXEL folders.")
        self.assertFalse(self.element("zip").is_displayed())

    def test_the_page_stands_alone_on_disk(self):
        self.assertEqual(self.driver.execute_script("return location.protocol"), "file:")
        # Nothing in it names anything outside it, and its policy forbids it.
        sources = self.driver.execute_script(
            "return [...document.querySelectorAll('[src], [href]')]"
            ".map((e) => e.getAttribute('src') || e.getAttribute('href'))")
        self.assertEqual(sources, [])
        policy = self.driver.find_element(
            By.CSS_SELECTOR, "meta[http-equiv='Content-Security-Policy']").get_attribute("content")
        self.assertIn("default-src 'none'", policy)
        self.assertIn("network request", self.element("offline").text)

    def test_opened_from_a_folder_of_any_name(self):
        # A blank, a line end and a byte that is no UTF-8 in the folder's name.
        folder = pathlib.Path(os.fsdecode(bytes(self.scratch) + b"/a b\nc\xff"))
        folder.mkdir()
        shutil.copy(ARGS.page, folder / "cnfconv.html")
        self.driver.get((folder / "cnfconv.html").as_uri())
        wait_for("the page to be ready",
                 lambda: self.driver.execute_script("return document.documentElement.dataset.ready"))
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.save("download"), (SAMPLES / "3.1/expected-NEW.CNF").read_bytes())

    def test_the_screen_is_text(self):
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        screen = self.element("screen")
        self.assertEqual(screen.tag_name, "pre")
        self.assertEqual(self.driver.find_elements(By.TAG_NAME, "canvas"), [])
        self.assertEqual(screen.get_attribute("textContent").count("\n"), 25)
        # 80 columns, and the program's text in low intensity: the PC's light grey.
        width = self.driver.execute_script(
            "const s = getComputedStyle(arguments[0]); return arguments[0].clientWidth"
            " - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);", screen)
        glyph = self.driver.execute_script(
            "const r = document.createElement('span'); r.textContent = 'x'.repeat(80);"
            " arguments[0].append(r); const w = r.getBoundingClientRect().width; r.remove(); return w;",
            screen)
        self.assertAlmostEqual(width, glyph, delta=2)
        colours = self.driver.execute_script(
            "return [...arguments[0].querySelectorAll('.row span')]"
            ".filter((s) => s.textContent.trim()).map((s) => getComputedStyle(s).color)", screen)
        self.assertTrue(colours)
        self.assertEqual(set(colours), {"rgb(170, 170, 170)"})


class InPlace(unittest.TestCase):
    """A tree upgraded in the folder itself, through the File System Access
    API, on the origin-private file system: Chromium gives a page opened
    from disk one only when it may read other files from disk, so these
    cases have a browser of their own."""

    @classmethod
    def setUpClass(cls):
        cls.driver = start_browser("--allow-file-access-from-files")

    @classmethod
    def tearDownClass(cls):
        keep_network_log(cls.driver)
        cls.driver.quit()

    def setUp(self):
        self.driver.set_script_timeout(WAIT_S)
        self.driver.get(pathlib.Path(ARGS.page).resolve().as_uri())
        wait_for("the page to be ready",
                 lambda: self.driver.execute_script("return document.documentElement.dataset.ready"))

    def tearDown(self):
        keep_network_log(self.driver)

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def shot(self, name):
        pathlib.Path(ARGS.artifacts).mkdir(parents=True, exist_ok=True)
        self.driver.save_screenshot(str(pathlib.Path(ARGS.artifacts) / f"{name}.png"))

    def lay_out(self, files):
        """The files in the folder "sites" of the origin-private file
        system, and that folder offered when the page asks for one."""
        self.driver.execute_async_script("""
            const [files, done] = arguments;
            (async () => {
              const root = await navigator.storage.getDirectory();
              await root.removeEntry('sites', {recursive: true}).catch(() => {});
              const top = await root.getDirectoryHandle('sites', {create: true});
              for (const [path, data] of Object.entries(files)) {
                let folder = top;
                const names = path.split('/');
                for (const name of names.slice(0, -1)) {
                  folder = await folder.getDirectoryHandle(name, {create: true});
                }
                const file = await folder.getFileHandle(names.at(-1), {create: true});
                const writer = await file.createWritable();
                await writer.write(Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
                await writer.close();
              }
              window.showDirectoryPicker = async () => top;
              done();
            })();""", {path: base64.b64encode(content).decode() for path, content in files.items()})

    def folder_now(self):
        """Every file of "sites" now: {path: bytes}."""
        found = self.driver.execute_async_script("""
            const done = arguments[0];
            (async () => {
              const out = {};
              const walk = async (folder, path) => {
                const names = folder.entries();
                for (let next = await names.next(); !next.done; next = await names.next()) {
                  const [name, handle] = next.value;
                  const inner = path ? `${path}/${name}` : name;
                  if (handle.kind === 'directory') {
                    await walk(handle, inner);
                  } else {
                    const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
                    out[inner] = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
                  }
                }
              };
              await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('sites'), '');
              done(out);
            })();""")
        return {path: base64.b64decode(data) for path, data in found.items()}

    def rows(self):
        return [(row.find_element(By.CSS_SELECTOR, "td:first-child").text,
                 row.find_element(By.CSS_SELECTOR, "td:last-child").text)
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#folders tbody tr")]

    def upgrade_in_place(self, meanwhile=None):
        self.element("pick-in-place").click()
        wait_for("the .zip", lambda: self.element("in-place").is_displayed())
        self.assertEqual(self.element("folders-caption").text,
                         "sites: in the .zip (the folder itself is unchanged)")
        if meanwhile:
            meanwhile()
        self.element("in-place").click()
        wait_for("the upgrade in place",
                 lambda: self.element("tree-status").text.startswith("sites itself:"))

    def test_a_tree_upgraded_in_place(self):
        files = {
            "site a/BRAXEL.CNF": sample("2.3/BRAXEL.CNF"),
            "site a/BRAXEL.XLT": sample("2.3/BRAXEL.XLT"),
            "site a/notes.txt": b"notes",
            "deep/er/braxel.cnf": sample("3.1/BRAXEL.CNF"),
            "done/BRAXEL.CNF": sample("2.3/expected-NEW.CNF"),
            "broken/BRAXEL.CNF": sample("2.3/BRAXEL.CNF"),
            "broken/BRAXEL.XLT": with_line(sample("2.3/BRAXEL.XLT"), 133, b"13O"),
            "taken/BRAXEL.CNF": sample("3.1/BRAXEL.CNF"),
            "taken/BRAXEL.OLD": b"someone's own",
            "race/BRAXEL.CNF": sample("3.1/BRAXEL.CNF"),
            "top.txt": b"top",
        }
        self.lay_out(files)
        self.assertTrue(self.element("pick-in-place").is_displayed())
        # A BRAXEL.OLD that another program makes in "race" while the page
        # works there, just before the old record would get that name.
        self.driver.execute_script("""
            const make = FileSystemDirectoryHandle.prototype.getFileHandle;
            FileSystemDirectoryHandle.prototype.getFileHandle = async function(name, options) {
              if (name === 'BRAXEL.$$O' && options && options.create) {
                const names = [];
                const entries = this.keys();
                for (let next = await entries.next(); !next.done; next = await entries.next()) {
                  names.push(next.value);
                }
                if (names.includes('BRAXEL.CNF') && !names.includes('BRAXEL.XLT') &&
                    (await (await make.call(this, 'BRAXEL.CNF')).getFile()).size === 2048 &&
                    window.raceFolder === undefined) {
                  window.raceFolder = this;
                }
                if (this === window.raceFolder) {
                  const other = await make.call(this, 'BRAXEL.OLD', {create: true});
                  const writer = await other.createWritable();
                  await writer.write('written meanwhile');
                  await writer.close();
                }
              }
              return make.call(this, name, options);
            };""")
        self.upgrade_in_place()
        self.shot("in-place")
        rows = dict(self.rows())
        self.assertEqual(rows["sites/site a"],
                         "upgraded from release 2.0 - 2.3 (key 1); the old record is BRAXEL.OLD")
        self.assertEqual(rows["sites/done"], "already release 3.1a")
        self.assertEqual(rows["sites/taken"], "skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under another name or remove it, and run again")
        self.assertTrue(rows["sites/broken"].startswith("failed: Runtime error 106"))
        now = self.folder_now()
        expected = dict(files)
        expected.update({"site a/BRAXEL.CNF": sample("2.3/expected-NEW.CNF"),
                         "site a/BRAXEL.OLD": sample("2.3/BRAXEL.CNF")})
        # The folder that the hook raced, whichever of the two 3.x folders
        # it was: its BRAXEL.OLD is never overwritten, and nothing of the
        # upgrade stays there.
        raced = [path for path in ("deep/er", "race")
                 if now.get(f"{path}/BRAXEL.OLD") == b"written meanwhile"]
        self.assertEqual(len(raced), 1, now.keys())
        other = "race" if raced == ["deep/er"] else "deep/er"
        record = "braxel.cnf" if other == "deep/er" else "BRAXEL.CNF"
        expected[f"{raced[0]}/BRAXEL.OLD"] = b"written meanwhile"
        expected[f"{other}/{record}"] = sample("3.1/expected-NEW.CNF")
        expected[f"{other}/BRAXEL.OLD"] = sample("3.1/BRAXEL.CNF")
        self.assertEqual(rows[f"sites/{raced[0]}"], "skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under another name or remove it, and run again")
        self.assertEqual(now, expected)
        # A second time, nothing changes; a run of one folder that waits
        # for its key meanwhile ends as by the break key.
        self.driver.execute_script("window.raceFolder = null")
        self.upgrade_in_place(lambda: (
            self.element("files").send_keys(str(SAMPLES / "3.1/BRAXEL.CNF")),
            wait_for("the menu", lambda: LINE["kPrompt"].strip() in self.element("screen").text)))
        self.assertEqual(self.element("status").text, "exit status 255; NEW.CNF not created")
        self.assertEqual(self.folder_now(), expected)
        self.assertEqual(dict(self.rows())["sites/site a"], "already release 3.1a")


def timing(runs):
    """Opening the page to the finished conversion of the release 2.3 sample,
    on the page's own clock (from the start of its navigation) and on the
    test's, which includes Selenium's own steps."""
    files = [str(SAMPLES / "2.3/BRAXEL.CNF"), str(SAMPLES / "2.3/BRAXEL.XLT")]
    figures = {"ready": [], "files": [], "key": [], "end": [], "wall": []}
    for _ in range(runs):
        start = time.monotonic()
        DRIVER.get(pathlib.Path(ARGS.page).resolve().as_uri())
        wait_for("ready", lambda: DRIVER.execute_script("return document.documentElement.dataset.ready"))
        DRIVER.find_element(By.ID, "files").send_keys("\n".join(files))
        wait_for("the prompt", lambda: LINE["kPrompt"].strip() in DRIVER.find_element(By.ID, "screen").text)
        ActionChains(DRIVER).send_keys("1").perform()
        wait_for("the end", lambda: DRIVER.find_element(By.ID, "status").text.startswith("exit status 0"))
        figures["wall"].append((time.monotonic() - start) * 1000)
        marks = DRIVER.execute_script(
            "return Object.fromEntries(performance.getEntriesByType('mark')"
            ".map((m) => [m.name, m.startTime]))")
        figures["ready"].append(marks["cnfconv-ready"])
        figures["files"].append(marks["cnfconv-run"] - marks["cnfconv-files"])
        figures["key"].append(marks["cnfconv-end"] - marks["cnfconv-key"])
        figures["end"].append(marks["cnfconv-end"])
        keep_network_log()
    median = {name: statistics.median(values) for name, values in figures.items()}
    print(f"timing, medians of {runs} runs of the release 2.3 sample:")
    print(f"  page opened to the program ready: {median['ready']:.1f} ms")
    print(f"  files read and checked, to the menu: {median['files']:.1f} ms")
    print(f"  key pressed to the finished conversion: {median['key']:.1f} ms")
    print(f"  page opened to the finished conversion, Selenium choosing the files and "
          f"pressing the key: {median['end']:.1f} ms on the page's clock, "
          f"{median['wall']:.0f} ms on the test's")


def main():
    global ARGS, DRIVER, DOWNLOADS, TRANSCRIPTS, CNFCHECK, CHANGES
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True)
    parser.add_argument("--artifacts", default="web-artifacts")
    parser.add_argument("--time", type=int, default=0)
    ARGS = parser.parse_args()
    missing = [] if webdriver else ["python3-selenium"]
    missing += [path for path in (CHROMIUM, CHROMEDRIVER) if not os.path.exists(path)]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed", file=sys.stderr)
        return 1 if os.environ.get("CNFCONV_WEB_STRICT") else SKIP
    TRANSCRIPTS = transcripts()
    CNFCHECK = cnfcheck_transcript()
    CHANGES = cnfcheck_diff_transcript()
    DOWNLOADS = tempfile.mkdtemp(prefix="cnfconv-downloads.")
    DRIVER = start_browser()
    try:
        if ARGS.time:
            timing(ARGS.time)
            ok = True
        else:
            suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                                       for case in (Page, InPlace))
            result = unittest.TextTestRunner(verbosity=2).run(suite)
            # The whole session: the page asks for its own file and nothing
            # else, and nothing in the browser goes out to the network.
            # (The page is opened from more than one folder.)
            from_page = [(url, document) for url, document in NETWORK_LOG
                         if document.startswith("file:")]
            requests = [url for url, document in from_page if url != document]
            requests += [url for url, _ in NETWORK_LOG if url.startswith(NETWORK_SCHEMES)]
            browser_own = sorted({url.split("/")[0] for url, document in NETWORK_LOG
                                  if not document.startswith("file:")})
            print(f"network: {len(NETWORK_LOG)} requests in the session, {len(from_page)} of "
                  f"them by the page, each for the page itself; the browser's own: {browser_own}; "
                  f"requests that are not allowed: {requests or 'none'}")
            failed = len(result.failures) + len(result.errors) + (1 if requests else 0)
            passed = result.testsRun - len(result.failures) - len(result.errors) + (0 if requests else 1)
            print(f"{passed} passed, {failed} failed")
            ok = failed == 0
    finally:
        DRIVER.quit()
        shutil.rmtree(DOWNLOADS, ignore_errors=True)
        for profile in PROFILES:
            shutil.rmtree(profile, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The web page cnfconv.html in a real browser: headless Chromium, driven by
Selenium through chromedriver (Debian's chromium, chromium-driver and
python3-selenium).

Each case opens the page from disk (file://), chooses or drops the files of
a folder, types keys on the page and looks at what a user would see: the
check of the files, the screen, the status line, and NEW.CNF as saved from
the page.  The screen is compared with the terminal transcripts in the
README, the check with the README's cnfcheck transcript, NEW.CNF with the
samples' expected files.  The browser's
performance log of the whole session must show no network request.  A
screenshot of each end state goes to the artifacts folder.

  page_test.py --page build-web/cnfconv.html [--artifacts DIR] [--time N]

--time N converts the release 2.3 sample N times and prints how long the
page takes, from opening it to the finished conversion; nothing is tested.

Exit status 77 (skipped) when the browser or Selenium is missing, unless
CNFCONV_WEB_STRICT is set.
"""

import argparse
import base64
import json
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time
import unittest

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
DOWNLOADS = None
NETWORK_LOG = []  # (url, documentURL) of every Network.requestWillBeSent of the session
# What leaves the machine; the browser's own pages (chrome://) are in the
# browser, and data: and blob: URLs are in memory.
NETWORK_SCHEMES = ("http:", "https:", "ws:", "wss:", "ftp:")

sys.path.insert(0, str(TOP / "tests" / "support"))
from expected_run import LINE  # noqa: E402  (the model of a run's named lines)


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


def start_browser():
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1000,1150",
                 f"--user-data-dir={tempfile.mkdtemp(prefix='cnfconv-chromium.')}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": DOWNLOADS})
    return driver


def keep_network_log():
    for entry in DRIVER.get_log("performance"):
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


class Page(unittest.TestCase):
    """One page, opened anew for each case."""

    def setUp(self):
        self.driver = DRIVER
        self.driver.get(pathlib.Path(ARGS.page).resolve().as_uri())
        wait_for("the page to be ready",
                 lambda: self.driver.execute_script("return document.documentElement.dataset.ready"))
        # The chosen files lie in a folder whose name has blanks and a
        # letter beyond ASCII (the file input takes one path a line).
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv page ü."))
        for old in pathlib.Path(DOWNLOADS).iterdir():
            old.unlink()

    def tearDown(self):
        keep_network_log()
        shutil.rmtree(self.scratch)

    # What the page shows.

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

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

    # What a user does.

    def folder(self, files):
        """Files in a scratch folder: {name: bytes or a sample's path}."""
        paths = []
        for name, content in files.items():
            path = self.scratch / name
            path.write_bytes(content if isinstance(content, bytes) else (SAMPLES / content).read_bytes())
            paths.append(str(path))
        return paths

    def choose(self, files):
        self.element("files").send_keys("\n".join(self.folder(files)))
        self.wait_for_menu()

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

    def wait_for_end(self):
        return wait_for("the end of the run",
                        lambda: self.status() if self.status().startswith("exit status") else None)

    def save(self, link_id):
        """Clicks the link and gives the bytes of the file it saves."""
        link = self.element(link_id)
        self.assertEqual(link.get_attribute("download"), "NEW.CNF")
        link.click()
        saved = pathlib.Path(DOWNLOADS) / "NEW.CNF"
        wait_for("NEW.CNF to be saved", saved.exists)
        return saved.read_bytes()

    def assert_nothing_to_save(self):
        for id_ in ("download", "show-leftover", "leftover"):
            self.assertFalse(self.element(id_).is_displayed(), id_)

    # The cases.

    def test_release_2_converts_as_in_a_terminal(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        check = self.element("check").text.split("\n")
        self.assertIn("BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1", check)
        self.assertEqual(check[-1], "converts with key 1")
        self.assertEqual(check, CNFCHECK["samples/2.3"])
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-2"])
        self.assertEqual(self.save("download"), (SAMPLES / "2.3/expected-NEW.CNF").read_bytes())
        self.assertFalse(self.element("show-leftover").is_displayed())
        self.shot("release-2")

    def test_release_3_converts_as_in_a_terminal(self):
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        check = self.element("check").text.split("\n")
        self.assertEqual(check[-1], "converts with key 2")
        self.assertEqual(check, CNFCHECK["samples/3.1"])
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-3"])
        self.assertEqual(self.save("download"), (SAMPLES / "3.1/expected-NEW.CNF").read_bytes())
        self.shot("release-3")

    def test_the_wrong_key(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.assertIn("key 2: Runtime error 100 at 0001:000E. (status 100)",
                      self.element("check").text.split("\n"))
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 100; NEW.CNF 0 bytes")
        lines = self.screen_lines()
        self.assertEqual(lines[-2:], [LINE["kCreatingNew"], "Runtime error 100 at 0001:000E."])
        self.assertFalse(self.element("download").is_displayed())
        # What cnfconv leaves is there only on request, and says what it is.
        self.assertFalse(self.element("leftover").is_displayed())
        self.element("show-leftover").click()
        self.assertIn("failed run", self.element("leftover").text)
        self.assertEqual(self.save("leftover"), b"")
        self.shot("wrong-key")

    def test_a_missing_table(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF"})
        self.assertIn("BRAXEL.XLT: missing; only key 1 reads it", self.element("check").text)
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 1; NEW.CNF 0 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["missing-xlt"])
        self.assertFalse(self.element("download").is_displayed())
        self.element("show-leftover").click()
        self.assertEqual(self.save("leftover"), b"")
        self.shot("missing-table")

    def test_a_broken_table(self):
        table = (SAMPLES / "2.3/BRAXEL.XLT").read_bytes().split(b"\r\n")
        self.assertEqual(table[132], b"130")
        table[132] = b"13O"
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": b"\r\n".join(table)})
        # Before the menu's key: the line of the table, as cnfcheck tells it.
        check = self.element("check").text.split("\n")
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
        self.shot("broken-table-menu")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 106; NEW.CNF 0 bytes")
        self.assertEqual(self.screen_lines()[-2:],
                         [LINE["kMovingTable"], "Runtime error 106 at 0003:0001."])
        self.assertFalse(self.element("download").is_displayed())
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
        for key, modifier in (("3", None), ("0", None), (Keys.ENTER, None), (Keys.ESCAPE, None),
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
        self.assertIn("braxel.cnf (1368 bytes)", self.element("chosen").text)
        self.assertEqual(self.element("check").text.split("\n")[-1], "converts with key 1")
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.save("download"), (SAMPLES / "2.3/expected-NEW.CNF").read_bytes())

    def test_start_again_with_other_files(self):
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF"})
        # While the menu waits: the run ends as by the break key, and the page is as new.
        self.element("again").click()
        wait_for("the page to start again", lambda: self.status() == "Choose the files of the folder.")
        self.assertEqual(self.screen_lines(), [])
        self.assertEqual(self.element("check").text, "")
        self.choose({"BRAXEL.CNF": "3.1/BRAXEL.CNF"})
        self.press("2")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        # After a run.
        self.element("again").click()
        self.assert_nothing_to_save()
        self.choose({"BRAXEL.CNF": "2.3/BRAXEL.CNF", "BRAXEL.XLT": "2.3/BRAXEL.XLT"})
        self.press("1")
        self.assertEqual(self.wait_for_end(), "exit status 0; NEW.CNF 3072 bytes")
        self.assertEqual(self.screen_lines(), TRANSCRIPTS["release-2"])
        self.shot("start-again")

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
    global ARGS, DRIVER, DOWNLOADS, TRANSCRIPTS, CNFCHECK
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
    DOWNLOADS = tempfile.mkdtemp(prefix="cnfconv-downloads.")
    DRIVER = start_browser()
    try:
        if ARGS.time:
            timing(ARGS.time)
            ok = True
        else:
            result = unittest.TextTestRunner(verbosity=2).run(
                unittest.defaultTestLoader.loadTestsFromTestCase(Page))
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
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

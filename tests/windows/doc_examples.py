#!/usr/bin/env python3
r"""Every example of docs/windows.md, run as it is printed, in Wine's cmd.

  doc_examples.py --list
  doc_examples.py NAME --wine WINE --cnfconv EXE --cnfcheck EXE --cnfupgrade EXE
                  --version VERSION --source DIR --work DIR

An example is marked by a line <!-- example: NAME --> before its block
(tests/support/doc_blocks.py finds them).  Every block of docs/windows.md
must be marked and every mark must have its check below: the case
windows_docs.every_example_marked fails otherwise.

Where C: is.  The examples start the programs from the install folder
C:\Tools\cnfconv-VERSION-win64\bin\ and work on the folder C:\BRAXEL.  Each
case maps a drive letter of its own, D: say, onto a scratch folder: a link
in the dosdevices/ folder of the Wine prefix, which is where Wine keeps its
drives, made for the case and removed after it.  The scratch folder holds
Tools\cnfconv-VERSION-win64\ with bin\ (the build's three programs) and
samples\ (the samples 2.3 and 3.1, as the zip has them), and BRAXEL\ with
the BRAXEL folders.  In the example, every "C:\" becomes
"D:\" and nothing else changes; an example that works in one BRAXEL folder
(cd C:\BRAXEL and cnfconv.exe, the ren line, cnfcheck.exe C:\BRAXEL) is
run once for each of D:\BRAXEL's folders, with that folder in the place of
C:\BRAXEL, in double quotes when its name holds a blank, as one types such
a name in Command Prompt.

How an example runs.  Its lines go as they are printed into a batch file,
which Wine's own cmd runs (wine cmd /c D:\example.cmd) in a Command Prompt
on C:\, the prefix's own drive, as a new Command Prompt starts on C:, so
that an example that changes to its folder must change the drive too (cd
/d); the keys of cnfconv.exe are piped to it on standard input.  The
file is in code page 437, the code page in which cmd reads a batch file.
Behind each line of the example the test puts one of its own that echoes
%ERRORLEVEL% after a marker, so that each line's output and exit status
can be told apart; echo leaves %ERRORLEVEL% as it is.

The BRAXEL folders have names with a blank, with a character outside ASCII
(e-acute: the byte 0xE9 in the ANSI code page in which the programs get
their names, 0x82 in the batch file), with both, beside one whose
BRAXEL.XLT is broken and "other", which site* does not take.  A line end
cannot stand in a Windows name (Windows allows no character from 1 to 31
in a name), so no folder here has one.
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

SUPPORT = pathlib.Path(__file__).resolve().parent.parent / "support"
sys.path.insert(0, str(SUPPORT))
from doc_blocks import markdown_blocks, unchecked_examples  # noqa: E402  (the blocks of a document)
from expected_run import LINE, RELEASES  # noqa: E402  (the model of a run)

TIME_LIMIT_S = 120
SKIPPED = 77  # the tests' SKIP_RETURN_CODE

# The BRAXEL folders: name -> the sample it is a copy of.
FOLDERS = {
    "site with blank": "3.1",
    "site-caf\u00e9": "2.3",
    "site \u00fcber 3": "3.1",
    "site-broken": "2.3",
    "other": "3.1",
}
SITES = [name for name in FOLDERS if name.startswith("site")]
BROKEN = "site-broken"
# What the programs tell of the broken folder: its BRAXEL.XLT has "l6" on
# line 17, where "16" stands in the sample.
BROKEN_RUN = "Runtime error 106 at 0003:0001. (status 106)"
BROKEN_TABLE = "BRAXEL.XLT:17:1: 'l6' is not a number"
# The release of each sample as the programs name it, and its key.
RELEASE = {"2.3": ("2.0 - 2.3", "1"), "3.1": ("3.0 - 3.1", "2")}
MARKER = "::status"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


class Skip(Exception):
    """The case cannot run here; the reason says why."""


class Line:
    """What one line of an example printed on standard output, and the
    status it left in %ERRORLEVEL%."""

    def __init__(self, out, status):
        self.out = out
        self.status = status

    def lines(self):
        text = self.out.decode("utf-8")
        return text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n")


class Case:
    """The scratch folder of a case, on a drive letter of its own."""

    def __init__(self, args, examples):
        self.args = args
        self.examples = examples
        self.samples = args.source / "samples"
        self.wine = [args.wine]
        self.root = (args.work / args.name.split(".", 1)[1]).resolve()
        shutil.rmtree(self.root, ignore_errors=True)
        self.install = self.root / "Tools" / f"cnfconv-{args.version}-win64"
        bin_dir = self.install / "bin"
        bin_dir.mkdir(parents=True)
        for program in (args.cnfconv, args.cnfcheck, args.cnfupgrade):
            (bin_dir / program.name).symlink_to(program.resolve())
        for sample in RELEASE:
            shutil.copytree(self.samples / sample, self.install / "samples" / sample)
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", WINEDEBUG="-all")
        self.devices = None
        self.drive = None

    def __enter__(self):
        prefix = pathlib.Path(os.environ.get("WINEPREFIX") or pathlib.Path.home() / ".wine")
        self.devices = prefix / "dosdevices"
        if not self.devices.is_dir():
            # Wine makes the prefix on its first run there.
            subprocess.run(self.wine + ["cmd", "/c", "exit"], env=self.env,
                           stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=300, check=False)
        for link in self.devices.glob("?:"):
            # Left by a run of this case that was killed.
            if link.is_symlink() and os.readlink(link) == str(self.root):
                link.unlink()
        for letter in "defghijklmnopqrstuvwxy":
            try:
                os.symlink(self.root, self.devices / f"{letter}:")
            except FileExistsError:
                continue
            self.drive = letter.upper()
            return self
        raise AssertionError(f"no free drive letter in {self.devices}")

    def __exit__(self, *_):
        (self.devices / f"{self.drive.lower()}:").unlink()

    def folder(self, name):
        return self.root / "BRAXEL" / name

    def windows(self, name=None):
        """The Windows name of the BRAXEL folder, or of a folder in it."""
        return f"{self.drive}:\\BRAXEL" + (f"\\{name}" if name else "")

    def lay_out(self):
        """The BRAXEL folders, made anew."""
        shutil.rmtree(self.root / "BRAXEL", ignore_errors=True)
        for name, sample in FOLDERS.items():
            self.folder(name).mkdir(parents=True)
            for path in (self.samples / sample).glob("BRAXEL.*"):
                shutil.copyfile(path, self.folder(name) / path.name)
        table = self.folder(BROKEN) / "BRAXEL.XLT"
        lines = table.read_bytes().split(b"\r\n")
        lines[16] = lines[16].replace(b"16", b"l6")
        table.write_bytes(b"\r\n".join(lines))

    def as_run(self, example, folder=None):
        """The example's lines with C:\\ on this case's drive, and with the
        BRAXEL folder named FOLDER in the place of C:\\BRAXEL where given."""
        if folder is not None:
            path = f"C:\\BRAXEL\\{folder}"
            example = example.replace("C:\\BRAXEL", f'"{path}"' if " " in path else path)
        return example.replace("C:\\", f"{self.drive}:\\").split("\n")

    def cmd(self, lines, keys=b"", start="C:\\"):
        """Runs the lines in Wine's cmd, starting in START (on another
        drive than the case's unless given); gives a Line for each (what it
        printed, its status) and all of standard error."""
        batch = ["@echo off", f'cd /d "{start}"']
        for line in lines:
            batch += [line, f"echo {MARKER} %ERRORLEVEL%"]
        try:
            text = ("\r\n".join(batch) + "\r\n").encode("cp437")
        except UnicodeEncodeError as error:
            raise AssertionError(f"not in code page 437, as cmd reads a batch file: {error}")
        (self.root / "example.cmd").write_bytes(text)
        result = subprocess.run(self.wine + ["cmd", "/c", f"{self.drive}:\\example.cmd"],
                                cwd=self.root, env=self.env, input=keys, capture_output=True,
                                timeout=TIME_LIMIT_S, check=False)
        pieces = re.split(MARKER.encode() + rb" (-?\d+)\r\n", result.stdout)
        ran = [Line(pieces[i], int(pieces[i + 1])) for i in range(0, len(pieces) - 1, 2)]
        told = (result.stdout + result.stderr).decode("utf-8", "replace")
        check(len(ran) == len(lines), f"cmd ran {len(ran)} of the {len(lines)} lines:\n{told}")
        return ran, result.stderr

    def files(self):
        """Every file below BRAXEL\\ and its bytes."""
        top = self.root / "BRAXEL"
        return {str(p.relative_to(top)): p.read_bytes() for p in sorted(top.rglob("*"))
                if p.is_file()}

    def old_record(self, name):
        return (self.samples / FOLDERS[name] / "BRAXEL.CNF").read_bytes()

    def new_record(self, name):
        return (self.samples / FOLDERS[name] / "expected-NEW.CNF").read_bytes()

    def upgraded(self, names):
        """Each folder of NAMES upgraded, the old record kept; every other
        folder as laid out."""
        for name, sample in FOLDERS.items():
            folder = self.folder(name)
            laid_out = sorted(p.name for p in (self.samples / sample).glob("BRAXEL.*"))
            if name not in names:
                check(sorted(p.name for p in folder.iterdir()) == laid_out, f"{name}: changed")
                check((folder / "BRAXEL.CNF").read_bytes() == self.old_record(name),
                      f"{name}: BRAXEL.CNF changed")
                continue
            check((folder / "BRAXEL.CNF").read_bytes() == self.new_record(name),
                  f"{name}: BRAXEL.CNF is not the new record")
            check((folder / "BRAXEL.OLD").read_bytes() == self.old_record(name),
                  f"{name}: BRAXEL.OLD is not the old record")
            check(sorted(p.name for p in folder.iterdir()) == sorted(laid_out + ["BRAXEL.OLD"]),
                  f"{name}: {sorted(p.name for p in folder.iterdir())}")


def shown(name):
    """A name as the programs write it, as Command Prompt reads it back: in
    double quotes when it holds a blank or one of &()[]{}^=;!%'+,`~<>|
    (none of these names holds a double quote or a control character, nor
    ends in a backslash)."""
    return f'"{name}"' if re.search(r"[ &()\[\]{}^=;!%'+,`~<>|]", name) else name


def below(case, name):
    """How a program names a folder it found below D:\\BRAXEL: joined to it
    by a backslash, as Windows names a folder in a folder."""
    return [shown(case.windows() + "\\" + name)]


def holds_line(lines, names, rest):
    return any(f"{name}: {rest}" in lines for name in names)


# The checks, by example name.  Each gets the example's text and the case,
# and runs it as often, in as many folders and with what keys it needs.

# cnfconv.exe in a folder: the folder, the keys, then the exit status, all
# of standard output, and NEW.CNF (NEW: the new record; ABSENT; or ANY
# where the text tells nothing of it).
NEW, ABSENT, ANY = "new", "absent", "any"
CNFCONV_RUNS = [
    *[(name, RELEASE[FOLDERS[name]][1].encode(), 0, b"", NEW) for name in SITES if name != BROKEN],
    ("site-caf\u00e9", b"Q", 0, b"", ABSENT),  # Q quits without touching a file
    ("site with blank", b"", 255, b"", ABSENT),  # the end of the keys is a break
    (BROKEN, b"1", 106, b"Runtime error 106 at 0003:0001.\r\n", ANY),
]


def cnfconv_in_folder(example, case):
    for name, keys, status, report, new_cnf in CNFCONV_RUNS:
        case.lay_out()
        before = case.files()
        ran, screen = case.cmd(case.as_run(example, name), keys=keys)
        what = f"{name} with keys {keys!r}"
        check(ran[-1].status == status, f"{what}: status {ran[-1].status}, wanted {status}")
        check(ran[-1].out == report, f"{what}: standard output {ran[-1].out!r}, wanted {report!r}")
        made = case.folder(name) / "NEW.CNF"
        if new_cnf == ABSENT:
            check(not made.exists(), f"{what}: NEW.CNF made")
        elif new_cnf == NEW:
            check(made.read_bytes() == case.new_record(name),
                  f"{what}: NEW.CNF is not the new record")
            check(LINE["kReminder"].encode() in screen, f"{what}: no reminder: {screen!r}")
        after = case.files()
        after.pop(f"{name}/NEW.CNF", None)
        check(after == before, f"{what}: an old file changed")


def ren_sets_errorlevel(case):
    """Whether this cmd sets %ERRORLEVEL% when ren fails; Wine 8.0's leaves
    it at 0 (and runs the command behind && even after a failure)."""
    ran, _ = case.cmd(["ren no-such-file other-name"])
    return ran[0].status != 0


def rename(example, case):
    convert = case.examples["cnfconv-in-folder"]
    tells_status = ren_sets_errorlevel(case)
    if not tells_status:
        print("this cmd leaves %ERRORLEVEL% at 0 when ren fails: the second run's status is not"
              " checked")
    for name in SITES:
        if name == BROKEN:
            continue
        case.lay_out()
        folder = case.folder(name)
        for again in (False, True):
            run = "second" if again else "first"
            case.cmd(case.as_run(convert, name), keys=RELEASE[FOLDERS[name]][1].encode())
            before = {p.name: p.read_bytes() for p in folder.iterdir()}
            ran, told = case.cmd(case.as_run(example), start=case.windows(name))
            check((folder / "BRAXEL.OLD").read_bytes() == case.old_record(name),
                  f"{name}: BRAXEL.OLD is not the old record after the {run} run")
            if not again:
                check(ran[0].status == 0 and told == b"", f"{name}: {ran[0].status} {told!r}")
                check((folder / "BRAXEL.CNF").read_bytes() == case.new_record(name),
                      f"{name}: BRAXEL.CNF is not the new record")
                check(not (folder / "NEW.CNF").exists(), f"{name}: NEW.CNF is still there")
            else:
                # Where BRAXEL.OLD is there already, nothing moves.
                check({p.name: p.read_bytes() for p in folder.iterdir()} == before,
                      f"{name}: the second run moved a file")
                check(told != b"", f"{name}: cmd told of no failure on the second run")
                check(ran[0].status != 0 or not tells_status,
                      f"{name}: the second run ended with status 0")


def cnfcheck_folder(example, case):
    case.lay_out()
    before = case.files()
    for name in SITES:
        ran, _ = case.cmd(case.as_run(example, name))
        lines = ran[0].lines()
        folder = case.windows(name)
        # Each line begins with the folder, or with one of its files joined
        # to it by a backslash, as Command Prompt reads the name back.
        leads = [shown(folder) + ": "] + [
            shown(f"{folder}\\{file}") + ":" for file in ("BRAXEL.CNF", "BRAXEL.XLT", "NEW.CNF")]
        check(lines and all(line.startswith(tuple(leads)) for line in lines),
              f"{name}: a line that names no folder: {lines!r}")
        for key in (release["key"] for release in RELEASES):  # how each key's run would end
            check(any(f": key {key}: " in line for line in lines), f"{name}: key {key}: {lines!r}")
        # The old record's name, as the text tells it, given to dir in cmd.
        record = shown(f"{folder}\\BRAXEL.CNF")
        check(any(line.startswith(record + ": ") for line in lines),
              f"{name}: no line of {record}: {lines!r}")
        listed, _ = case.cmd([f"dir /b {record}"])
        check(listed[0].status == 0 and listed[0].lines() == ["BRAXEL.CNF"],
              f"{name}: dir /b {record} did not find it: {listed[0].out!r}")
        table = shown(f"{folder}\\BRAXEL.XLT")
        if name == BROKEN:
            check(ran[0].status == 1, f"{name}: status {ran[0].status}")
            check(table + ":17:1: 'l6' is not a number" in lines,
                  f"{name}: no line of {table}:17:1: {lines!r}")
            check(lines[-1].endswith(": does not convert: key 1 ends with " + BROKEN_RUN),
                  f"{name}: {lines[-1]!r}")
        else:
            check(ran[0].status == 0, f"{name}: status {ran[0].status}")
            key = RELEASE[FOLDERS[name]][1]
            check(lines[-1].endswith(f": converts with key {key}"), f"{name}: {lines[-1]!r}")
    check(case.files() == before, "cnfcheck.exe changed a folder")


def cnfcheck_samples(example, case):
    before = {p: p.read_bytes() for p in sorted((case.install / "samples").rglob("*"))
              if p.is_file()}
    ran, _ = case.cmd(case.as_run(example))
    lines = ran[0].lines()
    check(ran[0].status == 0, f"status {ran[0].status}: {lines!r}")
    for sample, (_, key) in RELEASE.items():
        folder = f"{case.drive}:\\Tools\\cnfconv-{case.args.version}-win64\\samples\\{sample}"
        check(f"{folder}\\BRAXEL.CNF: key {key} reads the version \"{sample}\"" in lines,
              f"{sample}: no version line: {lines!r}")
        check(f"{folder}: converts with key {key}" in lines, f"{sample}: {lines!r}")
    check(sum(line.endswith("converts with key 1") or line.endswith("converts with key 2")
              for line in lines) == 2, f"not two verdicts: {lines!r}")
    after = {p: p.read_bytes() for p in sorted((case.install / "samples").rglob("*"))
             if p.is_file()}
    check(after == before, "cnfcheck.exe changed a sample")


def site_lines(ran, what):
    """Each site folder's line of a run over site*, by what became of it:
    {name: rest of the line}."""
    lines = ran.lines()
    told = {}
    for name in SITES:
        found = [line for line in lines if line.startswith(shown(name) + ": ")]
        check(len(found) == 1, f"{what}: {name}: {lines!r}")
        told[name] = found[0][len(shown(name)) + 2:]
    check(not any(line.startswith("other") for line in lines), f"{what}: 'other' taken in")
    return told


def upgraded_line(name):
    release, key = RELEASE[FOLDERS[name]]
    return f"upgraded from release {release} (key {key}); the old record is BRAXEL.OLD"


def upgrade_wildcard(example, case):
    lines = case.as_run(example)
    # The dry run alone changes nothing.
    case.lay_out()
    before = case.files()
    ran, _ = case.cmd(lines[:2])
    check(case.files() == before, "--dry-run changed a folder")
    told = site_lines(ran[1], "--dry-run")
    check(ran[1].status == 1, f"--dry-run: status {ran[1].status}")
    for name, rest in told.items():
        wanted = ("would fail: " + BROKEN_RUN + "; " + BROKEN_TABLE if name == BROKEN
                  else "would be upgraded")
        check(rest.startswith(wanted), f"--dry-run: {name}: {rest!r}")
    # The whole example, then once more.
    for again in (False, True):
        run = "second" if again else "first"
        if not again:
            case.lay_out()
        before = case.files()
        ran, _ = case.cmd(lines)
        told = site_lines(ran[2], f"the {run} run")
        for name, rest in told.items():
            wanted = ("failed: " + BROKEN_RUN + "; " + BROKEN_TABLE if name == BROKEN
                      else "already release 3.1a" if again else upgraded_line(name))
            check(rest == wanted, f"the {run} run: {name}: {rest!r}, wanted {wanted!r}")
        summary = ("4 folders: 0 upgraded, 3 already, 0 skipped, 1 failed" if again
                   else "4 folders: 3 upgraded, 0 already, 0 skipped, 1 failed")
        check(ran[2].lines()[-1] == summary, f"the {run} run: {ran[2].lines()[-1]!r}")
        check(ran[3].out == b"1\r\n", f"the {run} run: echo %ERRORLEVEL% gave {ran[3].out!r}")
        case.upgraded([name for name in SITES if name != BROKEN])
        if again:
            check(case.files() == before, "the second run changed a folder")


def upgrade_tree_undo(example, case):
    lines = case.as_run(example)
    failed = "failed: " + BROKEN_RUN + "; " + BROKEN_TABLE

    def only_the_broken_one(quiet):
        check(quiet.status == 1, f"-q -r: status {quiet.status}")
        check(len(quiet.lines()) == 1 and holds_line(quiet.lines(), below(case, BROKEN), failed),
              f"-q -r: {quiet.lines()!r}")

    # -q -r alone: every folder with a BRAXEL.CNF upgraded, "other" too;
    # only the broken one told of.
    case.lay_out()
    ran, _ = case.cmd(lines[:1])
    only_the_broken_one(ran[0])
    case.upgraded([name for name in FOLDERS if name != BROKEN])
    # Both lines: every old record put back.
    case.lay_out()
    original = case.files()
    ran, _ = case.cmd(lines)
    only_the_broken_one(ran[0])
    check(ran[1].status == 0, f"--undo -r: status {ran[1].status}; the broken folder, which has"
          " no BRAXEL.OLD, has nothing to undo, which is no failure")
    undone = ran[1].lines()
    for name in FOLDERS:
        word = "nothing to undo" if name == BROKEN else "undone"
        check(any(line.startswith(f"{shown_name}: {word}") for line in undone
                  for shown_name in below(case, name)), f"--undo -r: {name}: {undone!r}")
    check(case.files() == original, "--undo -r did not give every old record back")


def powershell_runs(case):
    """Whether Wine has a PowerShell that runs scripts: the powershell.exe
    that Wine brings is a stub that runs none."""
    result = subprocess.run(
        case.wine + ["powershell", "-NoProfile", "-Command", "Write-Output ('Power' + 'Shell')"],
        cwd=case.root, env=case.env, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=TIME_LIMIT_S, check=False)
    return b"PowerShell" in result.stdout


def upgrade_powershell(example, case):
    # What the pipeline reads: the JSON lines of the program, here through
    # cmd, each with the fields it picks.
    case.lay_out()
    program = example.split("\n")[0].removeprefix("& ").split(" |")[0]
    ran, _ = case.cmd(case.as_run(program))
    check(ran[0].status == 1, f"--json -r: status {ran[0].status}")
    objects = [json.loads(line) for line in ran[0].lines()]
    for name in FOLDERS:
        # The exact name, joined by the same backslash as the text.
        found = [o for o in objects if o.get("folder") == case.windows() + "\\" + name]
        check(len(found) == 1, f"--json -r: {name}: {objects!r}")
        wanted = ("failed", BROKEN_TABLE) if name == BROKEN else ("upgraded", None)
        check((found[0].get("action"), found[0].get("reason")) == wanted,
              f"--json -r: {name}: {found[0]!r}")
    if not powershell_runs(case):
        raise Skip("no PowerShell that runs a script: Wine's powershell.exe is a stub, and"
                   " Debian has no package of PowerShell (apt-cache policy powershell);"
                   " the JSON lines that the pipeline reads were checked through cmd")
    case.lay_out()
    script = example.replace("C:\\", f"{case.drive}:\\")
    (case.root / "example.ps1").write_text(script.replace("\n", "\r\n") + "\r\n",
                                           encoding="utf-8-sig")
    result = subprocess.run(
        case.wine + ["powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                     f"{case.drive}:\\example.ps1"],
        cwd=case.root, env=case.env, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=TIME_LIMIT_S, check=False)
    lines = [line.strip() for line in result.stdout.decode("utf-8", "replace").splitlines()
             if line.strip()]
    check(any(BROKEN in line and "failed" in line and "'l6' is not a number" in line
              for line in lines), f"PowerShell: no row for {BROKEN}: {lines!r}")
    check(not any("upgraded" in line for line in lines), f"PowerShell: {lines!r}")
    check(lines and lines[-1] == "1", f"PowerShell: $LASTEXITCODE: {lines!r}")


CHECKS = {
    "cnfconv-in-folder": cnfconv_in_folder,
    "rename": rename,
    "cnfcheck-folder": cnfcheck_folder,
    "cnfcheck-samples": cnfcheck_samples,
    "upgrade-wildcard": upgrade_wildcard,
    "upgrade-tree-undo": upgrade_tree_undo,
    "upgrade-powershell": upgrade_powershell,
}
EVERY_EXAMPLE_MARKED = "every_example_marked"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("name", nargs="?")
    parser.add_argument("--list", action="store_true", help="the names of the cases")
    parser.add_argument("--wine", default="wine", help="the emulator that runs cmd")
    for program in ("cnfconv", "cnfcheck", "cnfupgrade"):
        parser.add_argument(f"--{program}", type=pathlib.Path)
    parser.add_argument("--version", help="the version in the name of the install folder")
    parser.add_argument("--source", type=pathlib.Path)
    parser.add_argument("--work", type=pathlib.Path)
    args = parser.parse_args()
    if args.list:
        print("\n".join(f"windows_docs.{name}" for name in [*CHECKS, EVERY_EXAMPLE_MARKED]))
        return
    document = args.source / "docs" / "windows.md"
    # Every block of this document is an example.
    marked, unmarked = markdown_blocks(document, counts=lambda text: True)
    name = args.name.split(".", 1)[1]
    if name == EVERY_EXAMPLE_MARKED:
        failures = unchecked_examples(marked, unmarked, CHECKS)
        if failures:
            sys.exit(f"{document}:\n" + "\n".join(failures))
        print(f"{document}: every example is marked, and each has its check")
        return
    if name not in marked:
        sys.exit(f"{document}: no example marked {name}")
    try:
        with Case(args, marked) as case:
            CHECKS[name](marked[name], case)
    except Skip as reason:
        print(f"example {name}: skipped: {reason}")
        sys.exit(SKIPPED)
    except (AssertionError, OSError, subprocess.TimeoutExpired, ValueError) as failure:
        sys.exit(f"{document}: example {name}:\n{marked[name]}\n  {failure}")
    print(f"{document}: example {name}: as the text says")


if __name__ == "__main__":
    main()

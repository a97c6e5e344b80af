#!/usr/bin/env python3
"""cnfconv.exe, cnfcheck.exe and cnfupgrade.exe end to end, under Wine on
Linux.

Each case lays out a folder of its own from the samples, with second names,
a folder or a FIFO where the case says, and runs the programs there.

cnfconv.exe gets its keys from a file on standard input, so it has no
console: the screen is standard error, and standard output must hold the
report and nothing else.  The case checks the exit status, standard output,
how the screen ends, NEW.CNF, and that the old files are unchanged.

cnfcheck.exe --json tells what cnfconv.exe would do with each key; then,
for each key, cnfconv.exe runs in a folder laid out the same way and must
end with the status, report and last screen line that cnfcheck.exe told,
and leave NEW.CNF as told.  cnfcheck.exe must leave its folder as it was.

The names of files and folders: cnfcheck.exe and cnfupgrade.exe on a
folder whose name holds what Command Prompt acts on must name it, and its
files, as cmd reads them back, joined by backslashes; each name as they
print it is then pasted into commands in Wine's cmd, which must reach the
same file and folder.

  end_to_end.py --list
  end_to_end.py NAME --wine WINE --cnfconv EXE --cnfcheck EXE --cnfupgrade EXE
                --samples DIR --work DIR

The screen's lines are the model's (tests/support/expected_run.py).
"""

import argparse
import dataclasses
import hashlib
import json
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from expected_run import LINE, NOT_A_MENU_KEY, RELEASES  # noqa: E402  (the model of a run)

TIME_LIMIT_S = 60
CRLF = "\r\n"


def lines(*texts):
    """The texts as the screen shows them, each with its line end."""
    return "".join(text + CRLF for text in texts)


def report(code, site):
    return f"Runtime error {code:03d} at {site}.{CRLF}"


PROMPT = LINE["kPrompt"]
CONVERTED = lines(LINE["kDone"], "", LINE["kReminder"])
CREATE_REFUSED = lines(LINE["kOpeningCnf"], LINE["kCreatingNew"])
SAMPLE_2_3 = ("2.3/BRAXEL.CNF", "2.3/BRAXEL.XLT")
SAMPLE_3_1 = ("3.1/BRAXEL.CNF",)
KEYS = tuple(release["key"] for release in RELEASES)
TABLE_KEYS = tuple(release["key"] for release in RELEASES if release["reads_table"])


@dataclasses.dataclass
class Folder:
    """How a case's folder is laid out."""
    files: tuple = ()           # sample files copied in
    folder_new_cnf: bool = False  # a folder named NEW.CNF
    # Then, in order: (kind, name, target), a hard or symbolic link, or a
    # rename of name to target.
    links: tuple = ()


@dataclasses.dataclass
class Run(Folder):
    """cnfconv.exe in the folder with the keys; what it must end with."""
    keys: str = ""
    status: int = 0
    report: str = ""             # all of standard output
    new_cnf: str = "absent"      # absent, empty, folder, untouched, or a sample file it equals
    screen_end: str = ""
    screen_has: str = ""         # text the screen holds somewhere
    # BRAXEL.XLT a FIFO that holds this sample file and the end-of-file
    # mark, and whose writer stays while the program runs.
    fifo_table: str = ""
    absent: tuple = ()           # names that must not be there afterwards


@dataclasses.dataclass
class Check(Folder):
    """cnfcheck.exe --json on the folder, then cnfconv.exe with each key."""
    cnf_size: int = -1           # BRAXEL.CNF cut or grown to this size
    table_lines: int = 0         # BRAXEL.XLT of this many numbers, entry k being k
    table_end: str = CRLF
    table_bad: tuple = ()        # (line, text): that text on that line
    fifo_table: bool = False     # BRAXEL.XLT a FIFO without a writer
    depends: tuple = ()          # keys whose run cnfcheck.exe cannot tell


def refused_through_links(name, *links):
    """NEW.CNF refused as another name of an old file, with each key: key 1
    on the 2.3 files, key 2 on the 3.1 record with the 2.3 table beside it,
    which key 2 does not read but which is still an old file."""
    return {
        f"{name}_key_1": Run(files=SAMPLE_2_3, links=links, keys="1", status=5,
                             report=report(5, "0001:000D"), new_cnf="untouched",
                             screen_end=CREATE_REFUSED),
        f"{name}_key_2": Run(files=("3.1/BRAXEL.CNF", "2.3/BRAXEL.XLT"), links=links, keys="2",
                             status=5, report=report(5, "0001:000E"), new_cnf="untouched",
                             screen_end=CREATE_REFUSED),
    }


# In the keys, \x03 is Ctrl+C, which is a key at the menu.
RUNS = {
    "convert_2_3": Run(files=SAMPLE_2_3, keys="1", new_cnf="2.3/expected-NEW.CNF",
                       screen_end=CONVERTED),
    "convert_3_1": Run(files=SAMPLE_3_1, keys="2", new_cnf="3.1/expected-NEW.CNF",
                       screen_end=CONVERTED),
    "rejected_keys_then_choice": Run(
        files=SAMPLE_3_1, keys=f"\x03x{NOT_A_MENU_KEY} \r0Z2", new_cnf="3.1/expected-NEW.CNF",
        screen_end=CONVERTED, screen_has=CRLF + PROMPT + lines("2", "", "", LINE["kOpeningCnf"])),
    "quit": Run(files=SAMPLE_2_3, keys="q", screen_end=CRLF + PROMPT),
    "quit_upper_case": Run(files=SAMPLE_3_1, keys="Q1", screen_end=CRLF + PROMPT),
    "end_of_keys_is_a_break": Run(files=SAMPLE_3_1, keys="", status=255,
                                  screen_end=CRLF + PROMPT + LINE["kBreakLine"]),
    # A terminal's replies and control strings in the keys are no keys; a
    # broken sequence gives up the byte that broke it.
    "control_strings_are_no_keys": Run(
        files=SAMPLE_2_3,
        keys="\x1b]11;rgb:1111/1111/1111\x1b\\\x1bP1$r\x1b\\\x1b[1;2;3;4;5;6;7;8;9;10;11;12x",
        status=255, screen_end=CRLF + PROMPT + LINE["kBreakLine"]),
    "a_broken_sequence_then_a_key": Run(
        files=SAMPLE_3_1, keys="\x1b]1\x1b\\\x1b[ 2", new_cnf="3.1/expected-NEW.CNF",
        screen_end=CONVERTED, screen_has=CRLF + PROMPT + lines("2")),
    "missing_braxel_cnf": Run(keys="1", status=2, report=report(2, "0001:000C"),
                              screen_end=lines(LINE["kOpeningCnf"])),
    "folder_named_new_cnf": Run(files=SAMPLE_3_1, folder_new_cnf=True, keys="2", status=5,
                                report=report(5, "0001:000E"), new_cnf="folder",
                                screen_end=CREATE_REFUSED),
    "missing_braxel_xlt": Run(files=("2.3/BRAXEL.CNF",), keys="1", status=1, new_cnf="empty",
                              screen_end=lines(LINE["kOpeningXlt"], "", LINE["kAbortLine"])),
    # Files behind several names and in the place of devices and FIFOs:
    # every file keeps its bytes.
    **refused_through_links("new_cnf_a_hard_link_of_braxel_cnf",
                            ("hard", "NEW.CNF", "BRAXEL.CNF")),
    **refused_through_links("new_cnf_a_hard_link_of_braxel_xlt",
                            ("hard", "NEW.CNF", "BRAXEL.XLT")),
    **refused_through_links("new_cnf_a_symbolic_link_to_braxel_xlt",
                            ("symbolic", "NEW.CNF", "BRAXEL.XLT")),
    **refused_through_links("new_cnf_a_symbolic_link_to_braxel_cnf",
                            ("symbolic", "NEW.CNF", "BRAXEL.CNF")),
    **refused_through_links("braxel_cnf_a_link_to_new_cnf", ("rename", "BRAXEL.CNF", "NEW.CNF"),
                            ("symbolic", "BRAXEL.CNF", "NEW.CNF")),
    "new_cnf_a_link_to_a_missing_braxel_xlt": Run(
        files=SAMPLE_3_1, links=(("symbolic", "NEW.CNF", "BRAXEL.XLT"),), keys="2",
        absent=("BRAXEL.XLT",), status=5, report=report(5, "0001:000E"), new_cnf="untouched",
        screen_end=CREATE_REFUSED),
    "braxel_xlt_a_link_to_a_missing_new_cnf": Run(
        files=SAMPLE_3_1, links=(("symbolic", "BRAXEL.XLT", "NEW.CNF"),), keys="2", status=5,
        report=report(5, "0001:000E"), screen_end=CREATE_REFUSED),
    "new_cnf_a_link_to_dev_null": Run(
        files=SAMPLE_2_3, links=(("symbolic", "NEW.CNF", "/dev/null"),), keys="1", status=152,
        report=report(152, "0001:000D"), new_cnf="untouched", screen_end=CREATE_REFUSED),
    "braxel_xlt_a_fifo_kept_open_after_its_mark": Run(
        files=("2.3/BRAXEL.CNF",), fifo_table="2.3/BRAXEL.XLT", keys="1",
        new_cnf="2.3/expected-NEW.CNF", screen_end=CONVERTED),
}

CHECKS = {
    "sample_2_3": Check(files=SAMPLE_2_3),
    "sample_3_1": Check(files=SAMPLE_3_1),
    "no_braxel_cnf": Check(files=("2.3/BRAXEL.XLT",)),
    "new_cnf_a_folder": Check(files=SAMPLE_3_1, folder_new_cnf=True),
    "table_invalid_on_line_1": Check(files=("2.3/BRAXEL.CNF",), table_lines=256,
                                     table_bad=(1, "x1")),
    "table_invalid_on_line_128": Check(files=("2.3/BRAXEL.CNF",), table_lines=256,
                                       table_bad=(128, "  65A")),
    "table_invalid_on_line_256": Check(files=("2.3/BRAXEL.CNF",), table_lines=256,
                                       table_bad=(256, "0x41")),
    "table_with_lf_line_ends": Check(files=("2.3/BRAXEL.CNF",), table_lines=256, table_end="\n"),
    "table_with_cr_line_ends": Check(files=("2.3/BRAXEL.CNF",), table_lines=100, table_end="\r"),
    **{f"braxel_cnf_of_{size}_bytes": Check(files=("3.1/BRAXEL.CNF", "2.3/BRAXEL.XLT"),
                                            cnf_size=size)
       for size in (0, 1367, 1369, 2047, 5000)},
    "new_cnf_a_hard_link_of_braxel_cnf": Check(files=SAMPLE_3_1,
                                               links=(("hard", "NEW.CNF", "BRAXEL.CNF"),)),
    "new_cnf_a_symbolic_link_to_braxel_xlt": Check(
        files=SAMPLE_2_3, links=(("symbolic", "NEW.CNF", "BRAXEL.XLT"),)),
    "braxel_cnf_a_link_to_new_cnf": Check(
        files=SAMPLE_2_3,
        links=(("rename", "BRAXEL.CNF", "NEW.CNF"), ("symbolic", "BRAXEL.CNF", "NEW.CNF"))),
    "new_cnf_a_link_to_dev_null": Check(files=SAMPLE_2_3,
                                        links=(("symbolic", "NEW.CNF", "/dev/null"),)),
    # Wine shows no link to Windows programs, so where a link to a missing
    # file leads cannot be told.
    "new_cnf_a_link_to_a_missing_braxel_xlt": Check(
        files=SAMPLE_3_1, links=(("symbolic", "NEW.CNF", "BRAXEL.XLT"),), depends=KEYS),
    "braxel_xlt_a_link_to_a_missing_new_cnf": Check(
        files=SAMPLE_3_1, links=(("symbolic", "BRAXEL.XLT", "NEW.CNF"),), depends=KEYS),
    "braxel_xlt_a_fifo": Check(files=SAMPLE_2_3, fifo_table=True, depends=TABLE_KEYS),
}

# Folder names, each with what Command Prompt acts on (or nothing).
NAMES = {
    "plain": "site-1",
    "beyond_ascii": "site-caf\u00e9",
    "nothing_cmd_acts_on": "$a@b#c",
    "a_blank": "my site",
    "an_ampersand": "a&b",
    "parentheses": "site (2)",
    "a_caret": "a^b",
    "a_percent_sign": "100%",
    "an_exclamation_mark": "wow!",
    "a_semicolon_and_a_comma": "a;b,c",
    "an_equals_sign": "a=b",
    "a_quote_and_a_backtick": "it's`",
    "a_plus_and_a_tilde": "a+b~1",
    "brackets_and_braces": "[a]{b}",
}

CASES = {**{f"windows_end_to_end.{n}": c for n, c in RUNS.items()},
         **{f"windows_check_end_to_end.{n}": c for n, c in CHECKS.items()},
         **{f"windows_names_end_to_end.{n}": c for n, c in NAMES.items()}}


def lay_out(case, folder, samples):
    """The folder, made anew, as the case has it."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for sample in case.files:
        shutil.copyfile(samples / sample, folder / pathlib.Path(sample).name)
    if isinstance(case, Check):
        if case.cnf_size >= 0:
            os.truncate(folder / "BRAXEL.CNF", case.cnf_size)
        if case.table_lines:
            entries = [str(k) for k in range(case.table_lines)]
            if case.table_bad:
                line, text = case.table_bad
                entries[line - 1] = text
            text = "".join(entry + case.table_end for entry in entries)
            (folder / "BRAXEL.XLT").write_bytes(text.encode())
    if case.folder_new_cnf:
        (folder / "NEW.CNF").mkdir()
    for kind, name, target in case.links:
        if kind == "hard":
            os.link(folder / target, folder / name)
        elif kind == "symbolic":
            os.symlink(target, folder / name)
        else:
            os.rename(folder / name, folder / target)
    if isinstance(case, Check) and case.fifo_table:
        (folder / "BRAXEL.XLT").unlink(missing_ok=True)
        os.mkfifo(folder / "BRAXEL.XLT")


def run_program(command, folder, keys, out_dir, name):
    """Runs the command in the folder with the keys on standard input;
    gives (status, standard output, screen), bytes as they came."""
    keys_file = out_dir / f"{name}.keys"
    keys_file.write_bytes(keys.encode("latin-1"))
    with open(keys_file, "rb") as stdin, open(out_dir / f"{name}.stdout", "wb") as stdout, \
            open(out_dir / f"{name}.screen", "wb") as screen:
        status = subprocess.run(command, cwd=folder, stdin=stdin, stdout=stdout, stderr=screen,
                                timeout=TIME_LIMIT_S, check=False).returncode
    return (status, (out_dir / f"{name}.stdout").read_bytes(),
            (out_dir / f"{name}.screen").read_bytes())


def shown(data):
    return repr(data.decode("latin-1"))


def run_case(case, program, samples, work):
    folder = work / "folder"
    lay_out(case, folder, samples)
    fifo_writer = None
    if case.fifo_table:
        # A writer that has sent the table and its end-of-file mark, and stays.
        os.mkfifo(folder / "BRAXEL.XLT")
        fifo_writer = os.open(folder / "BRAXEL.XLT", os.O_RDWR)
        os.write(fifo_writer, (samples / case.fifo_table).read_bytes() + b"\x1a")
    try:
        status, out, screen = run_program(program, folder, case.keys, work, "run")
    finally:
        if fifo_writer is not None:
            os.close(fifo_writer)

    failures = []
    if status != case.status:
        failures.append(f"exit status {status}, wanted {case.status}")
    if out != case.report.encode():
        failures.append(f"standard output {shown(out)}, wanted {case.report!r}")
    # The screen may follow lines of Wine's own; only its end is compared.
    if not screen.endswith(case.screen_end.encode()):
        failures.append(f"screen {shown(screen)}\n  does not end in {case.screen_end!r}")
    if case.screen_has and case.screen_has.encode() not in screen:
        failures.append(f"screen {shown(screen)}\n  does not hold {case.screen_has!r}")

    new_cnf = folder / "NEW.CNF"
    if case.new_cnf == "absent":
        if os.path.lexists(new_cnf):
            failures.append("NEW.CNF exists")
    elif case.new_cnf == "folder":
        if not new_cnf.is_dir():
            failures.append("the folder NEW.CNF is gone")
    elif case.new_cnf == "empty":
        if not new_cnf.is_file():
            failures.append("NEW.CNF is missing")
        elif new_cnf.stat().st_size != 0:
            failures.append(f"NEW.CNF holds {new_cnf.stat().st_size} bytes, wanted none")
    elif case.new_cnf != "untouched":  # what NEW.CNF leads to is an old file, compared below
        if not new_cnf.is_file() or new_cnf.read_bytes() != (samples / case.new_cnf).read_bytes():
            failures.append(f"NEW.CNF differs from {case.new_cnf}")
    # The old files are only ever read.
    for sample in case.files:
        name = pathlib.Path(sample).name
        if (folder / name).read_bytes() != (samples / sample).read_bytes():
            failures.append(f"{name} was changed")
    for name in case.absent:
        if os.path.lexists(folder / name):
            failures.append(f"{name} is there")
    return failures


def folder_state(folder):
    """Each name's type, size, link target and times, and each file's bytes."""
    state = []
    for top, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            path = pathlib.Path(top) / name
            st = os.lstat(path)
            entry = [str(path.relative_to(folder)), stat.S_IFMT(st.st_mode), st.st_size,
                     st.st_mtime_ns, st.st_ctime_ns]
            if stat.S_ISLNK(st.st_mode):
                entry.append(os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                entry.append(hashlib.sha256(path.read_bytes()).hexdigest())
            state.append(entry)
    return sorted(state)


def last_screen_line(screen):
    text = screen.decode("latin-1").replace(CRLF, "\n")
    return text[:-1].rsplit("\n", 1)[-1] if text.endswith("\n") else text.rsplit("\n", 1)[-1]


def check_case(case, wine, cnfconv, cnfcheck, samples, work):
    failures = []
    checked = work / "checked"
    lay_out(case, checked, samples)
    before = folder_state(checked)
    status, out, err = run_program(wine + [cnfcheck, "--json", "checked"], work, "", work, "check")
    if folder_state(checked) != before:
        failures.append("cnfcheck.exe changed the folder")
    if status not in (0, 1):
        failures.append(f"cnfcheck.exe ended with {status}: {shown(err)}")
    try:
        told = json.loads(out.decode("utf-8"))
    except ValueError as error:
        return failures + [f"cnfcheck.exe --json gave no JSON object ({error}): {shown(out)}"]
    if (status == 0) != told["converts"]:
        failures.append(f'"converts" is {told["converts"]} but the status is {status}')

    for key in KEYS:
        key_told = told["keys"][key]
        if (key_told["end"] == "depends") != (key in case.depends):
            failures.append(f"key {key}: cnfcheck.exe says {key_told['end']}: {shown(out)}")
            continue
        if key in case.depends:
            continue
        folder = work / f"run-{key}"
        lay_out(case, folder, samples)
        status, report_out, screen = run_program(wine + [cnfconv], folder, key, work, f"run-{key}")
        if status != key_told["status"]:
            failures.append(f"key {key}: cnfconv.exe ended with {status}, "
                            f"cnfcheck.exe told {key_told['status']}")
        report_line = report_out.decode("latin-1").removesuffix(CRLF)
        if report_line != (key_told["report"] or ""):
            failures.append(f"key {key}: report {report_line!r}, "
                            f"cnfcheck.exe told {key_told['report']!r}")
        last = last_screen_line(screen)
        if last != key_told["last_line"]:
            failures.append(f"key {key}: last screen line {last!r}, "
                            f"cnfcheck.exe told {key_told['last_line']!r}")
        new_cnf = folder / "NEW.CNF"
        if key_told["new_cnf"] in ("complete", "empty", "partial"):
            if not new_cnf.is_file():
                failures.append(f"key {key}: NEW.CNF is not there, "
                                f"cnfcheck.exe told {key_told['new_cnf']}")
            else:
                size = new_cnf.stat().st_size
                if (key_told["new_cnf"], size) not in (("complete", 3072), ("empty", 0)) and \
                        key_told["new_cnf"] != "partial":
                    failures.append(f"key {key}: NEW.CNF holds {size} bytes, "
                                    f"cnfcheck.exe told {key_told['new_cnf']}")
    return failures


def cmd_shown(name):
    """A name as Command Prompt reads it back: in double quotes where it
    holds a blank or one of &()[]{}^=;!%'+,`~ (as cmd's own file name
    completion quotes a name), with a backslash at its end doubled, as a
    program's command line reads \\" as a quote; else as it is."""
    if not any(c in " &()[]{}^=;!%'+,`~" for c in name):
        return name
    return f'"{name}\\"' if name.endswith("\\") else f'"{name}"'


def windows_path(wine, path, env):
    """The Windows name of a Linux path, as Wine maps it."""
    result = subprocess.run(wine + ["winepath", "-w", str(path)], env=env, capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=TIME_LIMIT_S, check=True)
    return result.stdout.decode("utf-8").strip()


def in_cmd(wine, commands, work, env):
    """Runs each command in Wine's cmd as typed at its prompt, where a % and
    an undefined variable stay as they are, unlike in a batch file; gives
    (status, standard output) of each.  The commands come from a file on
    standard input: from a pipe, Wine's cmd runs the first line alone."""
    marker = "::status"
    # cmd's banner and its first prompt go before the first marker.
    lines = ["echo off", f"echo {marker} 0"]
    for command in commands:
        lines += [command, f"echo {marker} %ERRORLEVEL%"]
    typed = work / "typed.txt"
    typed.write_bytes(("\r\n".join(lines) + "\r\n").encode("cp437"))
    with open(typed, "rb") as stdin:
        result = subprocess.run(wine + ["cmd"], cwd=work, env=env, stdin=stdin,
                                capture_output=True, timeout=TIME_LIMIT_S, check=False)
    pieces = re.split(rf"{marker} (\d+)\r\n".encode(), result.stdout)
    ran = [(int(pieces[i + 1]), pieces[i]) for i in range(2, len(pieces) - 1, 2)]
    if len(ran) != len(commands):
        raise AssertionError(f"cmd ran {len(ran)} of {len(commands)} commands: {result!r}")
    return ran


def text_lines(data):
    return data.decode("utf-8").replace(CRLF, "\n").splitlines()


def names_case(name, wine, programs, samples, work):
    """The folder NAME, with a table wrong on line 17, below work/top."""
    failures = []
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", WINEDEBUG="-all")
    top = work / "top"
    folder = top / name
    folder.mkdir(parents=True)
    shutil.copyfile(samples / "2.3" / "BRAXEL.CNF", folder / "BRAXEL.CNF")
    table = (samples / "2.3" / "BRAXEL.XLT").read_bytes().split(b"\r\n")
    table[16] = table[16].replace(b"16", b"l6")
    (folder / "BRAXEL.XLT").write_bytes(b"\r\n".join(table))
    win_top = windows_path(wine, top, env)
    win_folder = f"{win_top}\\{name}"
    bad_entry = ":17:1: 'l6' is not a number"
    failed = "Runtime error 106 at 0003:0001. (status 106); BRAXEL.XLT" + bad_entry

    def run(program, *args):
        result = subprocess.run(wine + [program, *args], cwd=work, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=TIME_LIMIT_S, check=False)
        return result.returncode, text_lines(result.stdout)

    # cnfcheck.exe: the folder as it was typed, each file joined to it.
    status, checked = run(programs["cnfcheck"], win_folder)
    leads = (cmd_shown(win_folder) + ": ",) + tuple(
        cmd_shown(f"{win_folder}\\{file}") + ":" for file in ("BRAXEL.CNF", "BRAXEL.XLT", "NEW.CNF"))
    others = [line for line in checked if not line.startswith(leads)]
    if status != 1 or not checked or others:
        failures.append(f"cnfcheck.exe {win_folder}: status {status}, lines that begin with none"
                        f" of {leads!r}: {others!r}")
    shown_table = cmd_shown(f"{win_folder}\\BRAXEL.XLT")
    if shown_table + bad_entry not in checked:
        failures.append(f"cnfcheck.exe: no line {shown_table + bad_entry!r}: {checked!r}")
    # The folder typed with a backslash at its end.
    shown_slashed = cmd_shown(win_folder + "\\")
    verdict = "does not convert: key 1 ends with Runtime error 106 at 0003:0001. (status 106)"
    status, slashed = run(programs["cnfcheck"], win_folder + "\\")
    if slashed[-1:] != [f"{shown_slashed}: {verdict}"] or shown_table + bad_entry not in slashed:
        failures.append(f"cnfcheck.exe {win_folder}\\: {slashed!r}")
    # cnfupgrade.exe -r: the folder it found, joined to the one typed.
    status, upgraded = run(programs["cnfupgrade"], "-n", "-r", win_top)
    shown_folder = cmd_shown(win_folder)
    wanted = f"{shown_folder}: would fail: {failed}"
    if status != 1 or wanted not in upgraded:
        failures.append(f"cnfupgrade.exe -n -r: status {status}, {upgraded!r}, wanted {wanted!r}")
    status, objects = run(programs["cnfupgrade"], "--json", "-n", "-r", win_top)
    if [json.loads(line).get("folder") for line in objects] != [win_folder]:
        failures.append(f"cnfupgrade.exe --json: {objects!r}, wanted the folder {win_folder!r}")
    # The names as printed, pasted into commands at cmd's prompt.
    check_exe = f'"{windows_path(wine, programs["cnfcheck"], env)}"'
    upgrade_exe = f'"{windows_path(wine, programs["cnfupgrade"], env)}"'
    pasted = in_cmd(wine, [f"type {shown_table}", f"{check_exe} {shown_folder}",
                           f"{upgrade_exe} -n {shown_folder}", f"{check_exe} {shown_slashed}"],
                    work, env)
    (typed_status, typed), (check_status, check_out), (upgrade_status, upgrade_out), \
        (_, slashed_out) = pasted
    if typed_status != 0 or typed != (folder / "BRAXEL.XLT").read_bytes():
        failures.append(f"type {shown_table}: status {typed_status}, {typed[:200]!r}")
    if check_status != 1 or f"{shown_folder}: key 1: Runtime error 106 at 0003:0001. (status 106)" \
            not in text_lines(check_out):
        failures.append(f"cnfcheck.exe {shown_folder} in cmd: status {check_status},"
                        f" {text_lines(check_out)!r}")
    if upgrade_status != 1 or wanted not in text_lines(upgrade_out):
        failures.append(f"cnfupgrade.exe -n {shown_folder} in cmd: status {upgrade_status},"
                        f" {text_lines(upgrade_out)!r}, wanted {wanted!r}")
    if text_lines(slashed_out)[-1:] != [f"{shown_slashed}: {verdict}"]:
        failures.append(f"cnfcheck.exe {shown_slashed} in cmd: {text_lines(slashed_out)!r}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("name", nargs="?")
    parser.add_argument("--list", action="store_true", help="the names of the cases")
    parser.add_argument("--wine", default="",
                        help="the emulator; empty to run the programs as they are")
    parser.add_argument("--cnfconv")
    parser.add_argument("--cnfcheck")
    parser.add_argument("--cnfupgrade")
    parser.add_argument("--samples", type=pathlib.Path)
    parser.add_argument("--work", type=pathlib.Path)
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return
    case = CASES[args.name]
    wine = [args.wine] if args.wine else []
    # Both tables have cases of the same name: each has folders of its own.
    work = args.work / args.name
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    if isinstance(case, str):
        programs = {"cnfcheck": args.cnfcheck, "cnfupgrade": args.cnfupgrade}
        failures = names_case(case, wine, programs, args.samples, work)
        what = f"the folder {case!r}"
    elif isinstance(case, Run):
        failures = run_case(case, wine + [args.cnfconv], args.samples, work)
        what = f"cnfconv.exe with keys {case.keys!r}"
    else:
        failures = check_case(case, wine, args.cnfconv, args.cnfcheck, args.samples, work)
        what = f"cnfcheck.exe on {work}"
    if failures:
        sys.exit(f"{what}:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The create of NEW.CNF on Windows, foretold and done, under Wine on Linux.

cnfcheck.exe foresees the create of NEW.CNF and cnfconv.exe does it; the
two must never part.  For each folder state of the table, create_probe.exe
first tells what cnfcheck.exe would foresee, which must leave the folder as
it was, and then creates NEW.CNF in it as cnfconv.exe does, with BRAXEL.CNF
open and BRAXEL.XLT the file it opens later.  The create must do what was
foretold: a new file where none was, an existing file of its own cut to
length 0, or the refusal with the code foretold and every name as it was.
Where the prediction cannot tell, the case says so and what the create
does instead.  Both are held to what the case says, so that the two cannot
drift away together either.

  create_rule.py --list
  create_rule.py NAME --wine WINE --probe EXE --samples DIR --work DIR

The folders are laid out as end_to_end.py lays out its own.
"""

import argparse
import dataclasses
import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from end_to_end import Folder, folder_state, lay_out  # noqa: E402

TIME_LIMIT_S = 60
OLD_FILES = ("3.1/BRAXEL.CNF", "2.3/BRAXEL.XLT")

# The failure codes, as the troubleshooting table has them.
FILE_NOT_FOUND = 2
ACCESS_DENIED = 5
NOT_READY = 152
GENERAL_FAILURE = 162

# The attributes Wine keeps of a file in its extended attribute.
HIDDEN = 0x2
SYSTEM = 0x4


@dataclasses.dataclass
class State(Folder):
    """A folder state and how the create of NEW.CNF must go in it."""
    files: tuple = OLD_FILES
    # Then, in order:
    written: tuple = ()        # (name, bytes): files of the case's own
    attributes: tuple = ()     # (name, attributes): the DOS attributes of a file
    read_only: tuple = ()      # names made read-only
    fifos: tuple = ()          # names made FIFOs
    way: str = "creates"       # the prediction: creates, replaces, refused or unknown
    failure: int = 0           # the code of the refusal; where unknown, the create's
    # Where the prediction is unknown: the names there after the create that
    # were not before (made), or that were and are gone (absent).
    made: tuple = ()
    absent: tuple = ()


def refused(failure=ACCESS_DENIED, **layout):
    return State(way="refused", failure=failure, **layout)


STATES = {
    "new_cnf_missing": State(),
    "new_cnf_missing_and_no_table": State(files=("3.1/BRAXEL.CNF",)),
    "new_cnf_a_file_of_its_own": State(written=(("NEW.CNF", b"an earlier NEW.CNF"),),
                                       way="replaces"),
    "new_cnf_empty": State(written=(("NEW.CNF", b""),), way="replaces"),
    # Names are one in upper and lower case.
    "new_cnf_in_lower_case": State(written=(("new.cnf", b"an earlier one"),), way="replaces"),
    # Wine lets root write a read-only file.
    "new_cnf_read_only": State(written=(("NEW.CNF", b"kept"),), read_only=("NEW.CNF",),
                               **({"way": "replaces"} if os.geteuid() == 0 else
                                  {"way": "refused", "failure": ACCESS_DENIED})),
    "new_cnf_hidden": refused(written=(("NEW.CNF", b"kept"),),
                              attributes=(("NEW.CNF", HIDDEN),)),
    "new_cnf_a_system_file": refused(written=(("NEW.CNF", b"kept"),),
                                     attributes=(("NEW.CNF", SYSTEM),)),
    "new_cnf_a_folder": refused(folder_new_cnf=True),
    "new_cnf_a_link_to_a_folder": refused(links=(("symbolic", "NEW.CNF", "."),)),
    "new_cnf_a_fifo": refused(NOT_READY, fifos=("NEW.CNF",)),
    "new_cnf_a_link_to_dev_null": refused(NOT_READY, links=(("symbolic", "NEW.CNF", "/dev/null"),)),
    "new_cnf_a_loop_of_links": refused(GENERAL_FAILURE, links=(("symbolic", "NEW.CNF", "NEW.CNF"),)),
    "new_cnf_a_hard_link_of_braxel_cnf": refused(links=(("hard", "NEW.CNF", "BRAXEL.CNF"),)),
    "new_cnf_a_hard_link_of_braxel_xlt": refused(links=(("hard", "NEW.CNF", "BRAXEL.XLT"),)),
    "new_cnf_a_symbolic_link_to_braxel_cnf": refused(
        links=(("symbolic", "NEW.CNF", "BRAXEL.CNF"),)),
    "new_cnf_a_symbolic_link_to_braxel_xlt": refused(
        links=(("symbolic", "NEW.CNF", "BRAXEL.XLT"),)),
    "new_cnf_a_read_only_hard_link_of_braxel_cnf": refused(
        links=(("hard", "NEW.CNF", "BRAXEL.CNF"),), read_only=("NEW.CNF",)),
    "new_cnf_a_link_to_a_link_to_braxel_cnf": refused(
        links=(("symbolic", "OTHER.CNF", "BRAXEL.CNF"), ("symbolic", "NEW.CNF", "OTHER.CNF"))),
    "braxel_cnf_a_link_to_new_cnf": refused(
        links=(("rename", "BRAXEL.CNF", "NEW.CNF"), ("symbolic", "BRAXEL.CNF", "NEW.CNF"))),
    "no_braxel_cnf_and_new_cnf_a_hard_link_of_braxel_xlt": refused(
        files=("2.3/BRAXEL.XLT",), links=(("hard", "NEW.CNF", "BRAXEL.XLT"),)),
    # Wine shows no link to Windows programs: where a link to a missing
    # file leads cannot be told beforehand.
    "new_cnf_a_link_to_a_missing_braxel_xlt": State(
        files=("3.1/BRAXEL.CNF",), links=(("symbolic", "NEW.CNF", "BRAXEL.XLT"),), way="unknown",
        failure=ACCESS_DENIED),
    "new_cnf_a_link_to_a_missing_file": State(
        links=(("symbolic", "NEW.CNF", "OTHER.CNF"),), way="unknown", made=("OTHER.CNF",)),
    "braxel_xlt_a_link_to_a_missing_new_cnf": State(
        files=("3.1/BRAXEL.CNF",), links=(("symbolic", "BRAXEL.XLT", "NEW.CNF"),), way="unknown",
        failure=ACCESS_DENIED),
    "braxel_xlt_a_link_to_a_missing_file": State(
        files=("3.1/BRAXEL.CNF",), links=(("symbolic", "BRAXEL.XLT", "OTHER.XLT"),), way="unknown",
        made=("NEW.CNF",)),
    "new_cnf_a_link_into_a_missing_folder": State(
        links=(("symbolic", "NEW.CNF", "nowhere/NEW.CNF"),), way="unknown", failure=FILE_NOT_FOUND),
}

CASES = {f"windows_create_rule.{name}": state for name, state in STATES.items()}


def set_up(state, folder, samples):
    """The folder, made anew, as the state has it."""
    lay_out(state, folder, samples)
    for name, data in state.written:
        (folder / name).write_bytes(data)
    for name, attributes in state.attributes:
        os.setxattr(folder / name, "user.DOSATTRIB", f"0x{attributes:x}".encode(),
                    follow_symlinks=False)
    for name in state.read_only:
        os.chmod(folder / name, 0o444)
    for name in state.fifos:
        os.mkfifo(folder / name)


def probe(wine, exe, arguments, cwd):
    """create_probe.exe's line, split at blanks: the way, the code, the reason."""
    done = subprocess.run(wine + [exe] + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIME_LIMIT_S, check=False)
    line = done.stdout.decode("latin-1").replace("\r\n", "\n").rstrip("\n")
    if done.returncode != 0 or "\n" in line or not line:
        raise SystemExit(f"create_probe.exe {' '.join(arguments)} ended with {done.returncode}: "
                         f"{line!r} {done.stderr.decode('latin-1')!r}")
    return line.split(" ", 2)


def names(state_list):
    return {entry[0] for entry in state_list}


def entry_of(state_list, name):
    return next((entry for entry in state_list if entry[0].lower() == name.lower()), None)


def check(state, wine, exe, samples, work):
    failures = []
    folder = work / "folder"
    set_up(state, folder, samples)
    before = folder_state(folder)
    new_file = entry_of(before, "NEW.CNF")
    new_inode = os.lstat(folder / new_file[0]).st_ino if new_file else None
    way, failure, *reason = probe(wine, exe, ["predict", folder.name], work)
    told = f"foretold {way} {failure} {''.join(reason)!r}"
    if folder_state(folder) != before:
        failures.append("the prediction changed the folder")
    if (way, int(failure)) != (state.way, 0 if state.way == "unknown" else state.failure):
        failures.append(f"{told}, wanted {state.way} {state.failure}")
    if way == "refused" and not reason:
        failures.append("a refusal without a reason")

    (created,) = probe(wine, exe, ["create"], folder)
    after = folder_state(folder)
    wanted = state.failure if way in ("refused", "unknown") else 0
    if int(created) != wanted:
        failures.append(f"the create ended with {created}, {told}")
    new_after = entry_of(after, "NEW.CNF")
    if way == "refused":
        if after != before:
            failures.append(f"a refused create changed the folder, {told}")
    elif way == "creates":
        if new_file is not None or new_after is None or new_after[2] != 0:
            failures.append(f"NEW.CNF was {new_file}, is {new_after}, {told}")
    elif way == "replaces":
        if new_file is None or new_after is None or new_after[2] != 0 or \
                os.lstat(folder / new_after[0]).st_ino != new_inode:
            failures.append(f"NEW.CNF was {new_file}, is {new_after}, {told}")
    else:
        if names(after) - names(before) != set(state.made) or \
                names(before) - names(after) != set(state.absent):
            failures.append(f"the names were {sorted(names(before))}, "
                            f"are {sorted(names(after))}, {told}")
    # The old files are only ever read.
    for sample in state.files:
        name = pathlib.Path(sample).name
        if (folder / name).read_bytes() != (samples / sample).read_bytes():
            failures.append(f"{name} was changed")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("name", nargs="?")
    parser.add_argument("--list", action="store_true", help="the names of the cases")
    parser.add_argument("--wine", default="",
                        help="the emulator; empty to run the probe as it is")
    parser.add_argument("--probe")
    parser.add_argument("--samples", type=pathlib.Path)
    parser.add_argument("--work", type=pathlib.Path)
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return
    state = CASES[args.name]
    work = args.work / args.name.split(".", 1)[1]
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    failures = check(state, [args.wine] if args.wine else [], args.probe, args.samples, work)
    if failures:
        sys.exit(f"the create of NEW.CNF in {work / 'folder'}:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()

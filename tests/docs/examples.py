#!/usr/bin/env python3
"""Every example of the README and the man pages, run as it is printed.

  examples.py SOURCE_DIR BUILD_DIR

An example is marked in the README by a line <!-- example: NAME --> before
its indented block, and in a man page by a line .\\" example: NAME before
its .EX block (tests/support/doc_blocks.py finds them); every block of a
man page's EXAMPLES section, and every block of the README that runs one of
the programs, must be marked.  Each
runs in bash, with the build folder first on PATH, in a scratch folder of
BRAXEL folders whose names hold a blank, a line end, a byte that is not
UTF-8 and a leading dash, beside a plain one and one with a broken table;
its check below then looks at what it printed and what it left.  One of
them holds a NEW.CNF of the user's own, which every example keeps.  Run
as root, the scratch folder is one that every user may write (as /tmp
is), and it holds a symbolic link of another user to a BRAXEL folder
elsewhere, which no example may change.

The README's sample of what `cnfupgrade -r .` tells is checked too,
against a run over the folders it names.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from doc_blocks import man_blocks, markdown_blocks, unchecked_examples  # noqa: E402  (the blocks of a document)

SOURCE = pathlib.Path(sys.argv[1])
BUILD = pathlib.Path(sys.argv[2]).resolve()
SAMPLES = SOURCE / "samples"

# The folders of the scratch tree: name -> the sample it is a copy of.
FOLDERS = {
    b"plain": "2.3",
    b"with blank": "3.1",
    b"with\nline end": "2.3",
    b"not utf-8 \xff": "3.1",
    b"-dash": "3.1",
    b"broken": "2.3",
}


def expected(sample):
    return (SAMPLES / sample / "expected-NEW.CNF").read_bytes()


def old_record(sample):
    return (SAMPLES / sample / "BRAXEL.CNF").read_bytes()


# A NEW.CNF of the user's own, in one of the folders, which no example may
# overwrite.
NOTES_FOLDER = b"-dash"
NOTES = b"my notes - do not delete\n"

# Run as root, the scratch folder is writable for every user, and another
# user's symbolic link in it, THEIRS, leads to a BRAXEL folder outside it.
HOSTILE = os.geteuid() == 0
THEIRS = b"theirs"
SOMEONE_ELSE = 65534  # nobody
REFUSED = b"theirs/: cannot be looked at: a symbolic link of another user in a shared folder"


def elsewhere(root):
    return root.parent / "elsewhere"


def make_tree(root):
    for name, sample in FOLDERS.items():
        folder = root / os.fsdecode(name)
        folder.mkdir()
        for path in (SAMPLES / sample).glob("BRAXEL.*"):
            shutil.copyfile(path, folder / path.name)
    table = root / "broken" / "BRAXEL.XLT"
    lines = table.read_bytes().split(b"\r\n")
    lines[16] = lines[16].replace(b"16", b"l6")  # line 17: 'l6' is not a number
    table.write_bytes(b"\r\n".join(lines))
    (root / os.fsdecode(NOTES_FOLDER) / "NEW.CNF").write_bytes(NOTES)
    if HOSTILE:
        there = elsewhere(root)
        there.mkdir()
        shutil.copyfile(SAMPLES / "3.1" / "BRAXEL.CNF", there / "BRAXEL.CNF")
        root.chmod(0o1777)
        link = root / os.fsdecode(THEIRS)
        link.symlink_to(there)
        os.lchown(link, SOMEONE_ELSE, SOMEONE_ELSE)


PROGRAM = re.compile(r"^(cnfcheck|cnfconv|cnfupgrade|printf|for |cd |report=)")


def readme_examples(path):
    """The marked blocks of the README, and the unmarked ones that run a
    program, outside the recorded transcripts."""
    return markdown_blocks(path, PROGRAM.match)


class Ran:
    def __init__(self, root, result, example):
        self.root = root
        self.example = example.encode()
        self.status = result.returncode
        self.out = result.stdout
        self.err = result.stderr

    def folder(self, name):
        return self.root / os.fsdecode(name)


def run(example, root, keys=b""):
    # A stand-in for vim: it shows the first error it would jump to.
    tools = root.parent / "tools"
    tools.mkdir(exist_ok=True)
    (tools / "vim").write_text('#!/bin/sh\n[ "$1" = -q ] && head -n 1 "$2"\n')
    (tools / "vim").chmod(0o755)
    env = {"PATH": f"{BUILD}:{tools}:/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": str(root)}
    result = subprocess.run(["bash", "-c", example], cwd=root, env=env, input=keys,
                            capture_output=True, timeout=60, check=False)
    return Ran(root, result, example)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def lines_of(ran):
    return ran.out.split(b"\n")[:-1] if ran.out.endswith(b"\n") else ran.out.split(b"\n")


# The checks, by example name.  Each gets the scratch tree and runs the
# example there itself, as often and with what keys it needs.

def cnfcheck_quiet(example, root):
    ran = run(example, root)
    out = lines_of(ran)
    check(b"broken/: does not convert: key 1 ends with Runtime error 106 at 0003:0001. "
          b"(status 106)" in out, f"no line for broken: {ran.out!r}")
    check(all(line.startswith(b"broken") for line in out),
          f"a folder that converts is told: {ran.out!r}")


def cnfcheck_vim(example, root):
    ran = run(f"cd broken && {{ {example}\n}}", root)
    check(ran.out == b"BRAXEL.XLT:17:1: 'l6' is not a number\n", f"{ran.out!r} {ran.err!r}")


def cnfcheck_reasons(example, root):
    ran = run(example, root)
    out = set(lines_of(ran))
    wanted = {
        b"plain/\tconverts with key 1",
        b"with blank/\tconverts with key 2",
        b"with\\nline end/\tconverts with key 1",
        b"not utf-8 \xef\xbf\xbd/\tconverts with key 2",
        b"-dash/\tconverts with key 2",
        b"broken/\tdoes not convert: key 1 ends with Runtime error 106 at 0003:0001. (status 106)",
    }
    if HOSTILE:
        wanted.add(b"theirs/\tdoes not convert: a symbolic link of another user in a shared folder")
    check(out == wanted, f"{sorted(out)!r}")


def cnfcheck_statuses(example, root):
    ran = run(example + " ; cnfcheck --json -- gone 2>/dev/null | jq -r 'select(.keys)'", root)
    out = set(lines_of(ran))
    check(b"broken/\t106\tRuntime error 106 at 0003:0001." in out, f"{ran.out!r}")
    check(b"plain/\t0\t" in out and b"with blank/\t1\t" in out, f"{ran.out!r}")
    check(not any(line.startswith(b"gone") for line in out), f"{ran.out!r}")


def converted_where_it_works(ran):
    """NEW.CNF made in every folder that converts, but where the user has a
    NEW.CNF of their own, which is kept."""
    for name, sample in FOLDERS.items():
        made = ran.folder(name) / "NEW.CNF"
        if name == b"broken":
            check(not made.exists(), "NEW.CNF made where the table is broken")
        elif name == NOTES_FOLDER:
            check(made.read_bytes() == NOTES, f"{name!r}: the user's own NEW.CNF was overwritten")
        else:
            check(made.read_bytes() == expected(sample), f"{name!r}: NEW.CNF is not as expected")
        check((ran.folder(name) / "BRAXEL.CNF").read_bytes() == old_record(sample),
              f"{name!r}: BRAXEL.CNF changed")


def cnfcheck_convert_loop(example, root):
    ran = run(example, root)
    check(ran.status == 0, f"status {ran.status}: {ran.err!r}")
    converted_where_it_works(ran)


def piped_key(example, root):
    ran = run(f"cd 'with blank' && {{ {example}\n}}", root)
    check(ran.status == 0 and ran.out == b"", f"status {ran.status}, {ran.out!r}")
    check((root / "with blank" / "NEW.CNF").read_bytes() == expected("3.1"), "NEW.CNF")


def report_line(example, root):
    ran = run(f"cd broken && {{ {example}\n}} && printf %s \"$report\"", root)
    check(ran.out == b"Runtime error 106 at 0003:0001.", f"{ran.out!r}")


def convert_then_rename(example, root):
    # The example's first line names a folder of the reader's; here it is
    # each folder of the tree in turn, the key piped in.  Where the user
    # has a NEW.CNF of their own, nothing is run and nothing moves.
    body = example.split("\n", 1)[1]
    for name, sample in FOLDERS.items():
        if name == b"broken":
            continue
        if name == NOTES_FOLDER:
            folder = root / os.fsdecode(name)
            before = as_made(folder)
            result = subprocess.run(
                ["bash", "-c", f"cd -- \"$0\" && {{ {body}\n}}", str(folder)], cwd=root,
                env={"PATH": f"{BUILD}:/usr/bin:/bin", "LANG": "C.UTF-8"}, input=b"2",
                capture_output=True, timeout=60, check=False)
            check(result.returncode != 0 and as_made(folder) == before,
                  f"{name!r}: ran over the user's own NEW.CNF: {result.stderr!r}")
            continue
        folder = root / os.fsdecode(name)
        key = b"1" if sample == "2.3" else b"2"
        for again in (False, True):
            result = subprocess.run(
                ["bash", "-c", f"cd -- \"$0\" && {{ {body}\n}}", str(folder)], cwd=root,
                env={"PATH": f"{BUILD}:/usr/bin:/bin", "LANG": "C.UTF-8"}, input=key,
                capture_output=True, timeout=60, check=False)
            check((folder / "BRAXEL.OLD").read_bytes() == old_record(sample),
                  f"{name!r}: BRAXEL.OLD is not the old record (run {2 if again else 1})")
            if not again:
                check(result.returncode == 0, f"{name!r}: {result.stderr!r}")
                check((folder / "BRAXEL.CNF").read_bytes() == expected(sample),
                      f"{name!r}: BRAXEL.CNF is not the new record")
            else:
                check(result.returncode != 0, f"{name!r}: the second run went through")


def upgraded_where_it_works(ran):
    """Every folder upgraded, the old record kept, but the broken one,
    which is as it was."""
    for name, sample in FOLDERS.items():
        folder = ran.folder(name)
        if name == b"broken":
            check(sorted(p.name for p in folder.iterdir()) == ["BRAXEL.CNF", "BRAXEL.XLT"],
                  "the broken folder changed")
            check((folder / "BRAXEL.CNF").read_bytes() == old_record(sample), "broken: BRAXEL.CNF")
            continue
        check((folder / "BRAXEL.CNF").read_bytes() == expected(sample),
              f"{name!r}: BRAXEL.CNF is not the new record")
        check((folder / "BRAXEL.OLD").read_bytes() == old_record(sample),
              f"{name!r}: BRAXEL.OLD is not the old record")


def as_made(root):
    return {p.relative_to(root): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()}


def named_status(ran):
    """The status of cnfupgrade over */: 1 for the broken folder; 2 where
    */ also names another user's link in a shared folder, which is refused."""
    if HOSTILE and b"*/" in ran.example:
        check(REFUSED in lines_of(ran), f"the link of another user is not refused: {ran.out!r}")
        return 2
    return 1


def upgrade_twice(example, root):
    first = run(example, root)
    check(first.status == named_status(first), f"status {first.status}: {first.out!r} {first.err!r}")
    upgraded_where_it_works(first)
    after = as_made(root)
    second = run(example, root)
    check(second.status == named_status(second), f"second run: status {second.status}")
    check(as_made(root) == after, "the second run changed a folder")
    return first


def upgrade_tree(example, root):
    first = upgrade_twice(example, root)
    check(b"broken: failed: Runtime error 106 at 0003:0001. (status 106); "
          b"BRAXEL.XLT:17:1: 'l6' is not a number" in first.out, f"{first.out!r}")


def upgrade_named(example, root):
    upgrade_twice(example, root)


def upgrade_quiet_tree(example, root):
    first = upgrade_twice(example, root)
    check(lines_of(first) == [b"./broken: failed: Runtime error 106 at 0003:0001. (status 106); "
                              b"BRAXEL.XLT:17:1: 'l6' is not a number"], f"{first.out!r}")


def upgrade_dry_run(example, root):
    before = as_made(root)
    ran = run(example, root)
    check(ran.status == named_status(ran), f"status {ran.status}")
    check(sum(b": would be upgraded" in line for line in lines_of(ran)) == 5, f"{ran.out!r}")
    check(as_made(root) == before, "--dry-run changed a folder")


def upgrade_dry_diff(example, root):
    """Under each folder that would be upgraded, its account, the dropped
    old bytes as the record layouts lay them down; nothing changed."""
    before = as_made(root)
    ran = run(example, root)
    check(ran.status == named_status(ran), f"status {ran.status}")
    check(as_made(root) == before, "--dry-run --diff changed a folder")
    out = lines_of(ran)
    dropped = {b"2.3": b"  dropped: old bytes 1060-1362 (303 bytes, 302 not zero)",
               b"3.1": b"  dropped: old bytes 1729-2042 (314 bytes, 313 not zero)"}
    for sample, line in dropped.items():
        would_be = sum(1 for name, s in FOLDERS.items() if s == sample.decode() and name != b"broken")
        check(out.count(line) == would_be, f"{line!r} {out.count(line)} times: {ran.out!r}")
    check(sum(line.startswith(b"  ") for line in out) == 2 * 10 + 3 * 7, f"{ran.out!r}")


def upgrade_drops(example, root):
    """The folders whose upgrade would drop bytes that are not zero: all but
    the broken one, which would not be upgraded."""
    before = as_made(root)
    ran = run(example, root)
    check(ran.status == 0, f"status {ran.status}: {ran.err!r}")
    check(as_made(root) == before, "the dry run changed a folder")
    for name in FOLDERS:
        told = b"./" + name.replace(b"\xff", "\ufffd".encode()) + b"\n" in ran.out
        check(told == (name != b"broken"), f"{name!r}: {ran.out!r}")


def upgrade_failed_names(example, root):
    ran = run(example, root)
    check(ran.out == b"./broken\n", f"{ran.out!r}")


def upgrade_undo(example, root):
    before = as_made(root)
    run("cnfupgrade -r .", root)
    ran = run(example, root)
    # The folders that were never upgraded have nothing to undo: no failure.
    check(ran.status == 0, f"status {ran.status}: a folder with nothing to undo failed the run")
    check(as_made(root) == before, "--undo did not give every old record back")


CHECKS = {
    "README.md": {
        "upgrade-tree": upgrade_tree,
        "upgrade-named": upgrade_named,
        "cnfcheck-quiet": cnfcheck_quiet,
        "report-line": report_line,
        "convert-then-rename": convert_then_rename,
        "piped-key": piped_key,
        "convert-loop": cnfcheck_convert_loop,
    },
    "man/cnfconv.1": {
        "upgrade-tree": upgrade_tree,
        "convert-then-rename": convert_then_rename,
        "piped-key": piped_key,
        "convert-loop": cnfcheck_convert_loop,
    },
    "man/cnfcheck.1": {
        "quiet": cnfcheck_quiet,
        "vim": cnfcheck_vim,
        "reasons": cnfcheck_reasons,
        "statuses": cnfcheck_statuses,
        "convert-loop": cnfcheck_convert_loop,
        "upgrade-named": upgrade_named,
    },
    "man/cnfupgrade.1": {
        "upgrade-quiet-tree": upgrade_quiet_tree,
        "upgrade-dry-named": upgrade_dry_run,
        "upgrade-dry-diff": upgrade_dry_diff,
        "upgrade-drops-jq": upgrade_drops,
        "upgrade-failed-jq": upgrade_failed_names,
        "upgrade-undo": upgrade_undo,
    },
}


def kept_everywhere(root, there):
    """What every example keeps: the user's own NEW.CNF, and, run as root,
    the folder another user's link leads to."""
    notes = root / os.fsdecode(NOTES_FOLDER) / "NEW.CNF"
    check(notes.read_bytes() == NOTES, "the user's own NEW.CNF was overwritten")
    if HOSTILE:
        check(as_made(elsewhere(root)) == there,
              "changed the folder that another user's link in the shared folder leads to")


# The README's sample of `cnfupgrade -r .`: the folders it names, laid out
# so, give the very lines it shows.
SAMPLE_TREE = {  # name -> the sample it is a copy of, and what is changed in it
    "site1": ("2.3", None),
    "site 3": ("3.1a", None),
    "site6": ("2.3", "line 133 of the table is 13O"),
    "site7": ("3.1", "a BRAXEL.OLD of its own"),
}


def readme_upgrade_sample():
    lines = (SOURCE / "README.md").read_text(encoding="utf-8").splitlines()
    at = lines.index("<!-- example: upgrade-tree -->")
    start = next(i for i in range(at + 3, len(lines)) if lines[i].startswith("    "))
    end = next(i for i in range(start, len(lines)) if not lines[i].startswith("    "))
    shown = [line[4:] for line in lines[start:end]]
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch) / "tree"
        root.mkdir()
        for name, (sample, change) in SAMPLE_TREE.items():
            folder = root / name
            folder.mkdir()
            if sample == "3.1a":
                shutil.copyfile(SAMPLES / "3.1" / "expected-NEW.CNF", folder / "BRAXEL.CNF")
                continue
            for path in (SAMPLES / sample).glob("BRAXEL.*"):
                shutil.copyfile(path, folder / path.name)
            if change and change.startswith("line 133"):
                table = (folder / "BRAXEL.XLT").read_bytes().split(b"\r\n")
                table[132] = b"13O"
                (folder / "BRAXEL.XLT").write_bytes(b"\r\n".join(table))
            elif change:
                (folder / "BRAXEL.OLD").write_bytes(b"an old record of mine\n")
        ran = run(lines[at + 2][4:], root)
    told = ran.out.decode("utf-8").splitlines()
    check(told == shown, f"the README shows:\n" + "\n".join(shown) + "\nthe run tells:\n" +
          "\n".join(told))


def main():
    failures = 0
    try:
        readme_upgrade_sample()
        print("README.md: the sample of cnfupgrade -r .: as the run tells it")
    except (AssertionError, OSError, ValueError, StopIteration) as failure:
        print(f"README.md: the sample of cnfupgrade -r .: {failure}")
        failures += 1
    for document, checks in CHECKS.items():
        path = SOURCE / document
        marked, unmarked = (readme_examples if document.endswith(".md") else man_blocks)(path)
        for failure in unchecked_examples(marked, unmarked, checks):
            print(f"{document}: {failure}")
            failures += 1
        for name in sorted(set(marked) & set(checks)):
            with tempfile.TemporaryDirectory() as scratch:
                root = pathlib.Path(scratch) / "tree"
                root.mkdir()
                make_tree(root)
                try:
                    there = as_made(elsewhere(root)) if HOSTILE else None
                    checks[name](marked[name], root)
                    kept_everywhere(root, there)
                    print(f"{document}: example {name}: as the text says")
                except (AssertionError, OSError, subprocess.TimeoutExpired) as failure:
                    print(f"{document}: example {name}:\n{marked[name]}\n  {failure}")
                    failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

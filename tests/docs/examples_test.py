#!/usr/bin/env python3
"""Every marked example of the README and the man pages, run as written.

An example is marked `<!-- example: NAME -->` in the README (the indented
block below it) and `.\\" example: NAME` in a man page (the .EX block
below it); every .EX block of a page's EXAMPLES section must be marked.
Each runs in bash, in a fresh tree of folders whose names hold a blank, a
newline, a byte that is not UTF-8 and a leading '-', with the built
programs first on PATH; what it must leave behind is told below by NAME.
The same NAME in two places must be the same commands.

  examples_test.py TOP BUILD SAMPLES
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

TOP, BUILD, SAMPLES = (pathlib.Path(p).resolve() for p in sys.argv[1:4])
STUBS = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv-stubs."))


def sample(name):
    return (SAMPLES / name).read_bytes()


OLD23, TABLE23, NEW23 = sample("2.3/BRAXEL.CNF"), sample("2.3/BRAXEL.XLT"), sample(
    "2.3/expected-NEW.CNF")
OLD31, NEW31 = sample("3.1/BRAXEL.CNF"), sample("3.1/expected-NEW.CNF")
BROKEN = b"\r\n".join(
    b"13O" if n == 133 else line for n, line in enumerate(TABLE23.split(b"\r\n"), 1))

# The folders of the tree: name (bytes) -> files.
TREE = {
    b"a b": {"BRAXEL.CNF": OLD23, "BRAXEL.XLT": TABLE23},
    b"new\nline": {"BRAXEL.CNF": OLD31},
    b"bad\xff": {"BRAXEL.CNF": OLD23, "BRAXEL.XLT": TABLE23},
    b"-dash": {"BRAXEL.CNF": OLD31},
    b"broken": {"BRAXEL.CNF": OLD23, "BRAXEL.XLT": BROKEN},
}
UPGRADED = {b"a b": NEW23, b"new\nline": NEW31, b"bad\xff": NEW23, b"-dash": NEW31}


def roff_text(line):
    for code, char in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\e", "\\")):
        line = line.replace(code, char)
    return line


def readme_examples():
    found = {}
    lines = (TOP / "README.md").read_text(encoding="utf-8").splitlines()
    for i, line in enumerate(lines):
        m = re.fullmatch(r"<!-- example: (\S+) -->", line)
        if not m:
            continue
        block = []
        for text in lines[i + 2:]:
            if text and not text.startswith("    "):
                break
            if not text and block:
                break
            block.append(text[4:])
        found.setdefault(m.group(1), []).append(("README.md", "\n".join(block)))
    return found


def man_examples():
    found = {}
    for page in sorted((TOP / "man").glob("*.1")):
        text = page.read_text(encoding="utf-8")
        examples = text[text.index(".SH EXAMPLES"):]
        examples = examples[:examples.find("\n.SH ", 1)]
        marked = re.findall(r'\.\\" example: (\S+)\n\.RS\n\.EX\n(.*?)\n\.EE', examples, re.S)
        assert len(marked) == examples.count(".EX\n"), f"{page.name}: an example without a mark"
        for name, block in marked:
            found.setdefault(name, []).append(
                (page.name, "\n".join(roff_text(l) for l in block.splitlines())))
    return found


def lay_out(base, tree=TREE):
    for name, files in tree.items():
        folder = os.path.join(bytes(base), name)
        os.mkdir(folder)
        for file, data in files.items():
            pathlib.Path(os.fsdecode(folder), file).write_bytes(data)


def files(base):
    out = {}
    for name in os.listdir(bytes(base)):
        folder = os.path.join(bytes(base), name)
        if os.path.isdir(folder):
            out[name] = {f: pathlib.Path(os.fsdecode(folder), f).read_bytes()
                         for f in os.listdir(os.fsdecode(folder))}
    return out


def run(script, where, stdin=b""):
    env = dict(os.environ, PATH=f"{STUBS}:{BUILD}:{os.environ['PATH']}",
               LC_ALL="C.UTF-8")
    return subprocess.run(["bash", "-c", script], cwd=where, input=stdin, env=env,
                          capture_output=True, timeout=60)


def expect_upgraded(base):
    now = files(base)
    for name, new in UPGRADED.items():
        assert now[name]["BRAXEL.CNF"] == new, name
        assert now[name]["BRAXEL.OLD"] == TREE[name]["BRAXEL.CNF"], name
    assert now[b"broken"] == TREE[b"broken"]


def expect_original(base):
    now = files(base)
    for name, folder in TREE.items():
        assert now[name] == folder, name


def check_upgrade_twice(script, base):
    first = run(script, base)
    assert first.returncode == 1, first
    expect_upgraded(base)
    second = run(script, base)
    assert second.returncode == 1, second
    expect_upgraded(base)
    return first


def check_upgrade_tree(script, base):
    first = check_upgrade_twice(script, base)
    assert b"BRAXEL.XLT:133:1: '13O' is not a number" in first.stdout, first.stdout


def check_upgrade_named(script, base):
    check_upgrade_twice(script, base)


def check_upgrade_quiet_tree(script, base):
    first = check_upgrade_twice(script, base)
    assert first.stdout.count(b"\n") == 1 and b"broken: failed" in first.stdout, first.stdout


def check_upgrade_dry_named(script, base):
    ran = run(script, base)
    assert ran.returncode == 1, ran
    assert ran.stdout.count(b": would be upgraded") == 4, ran.stdout
    expect_original(base)


def check_upgrade_failed_jq(script, base):
    ran = run(script, base)
    assert ran.stdout == b"./broken\n", ran


def check_upgrade_undo(script, base):
    run("cnfupgrade -r .", base)
    expect_upgraded(base)
    ran = run(script, base)
    assert ran.returncode == 1, ran  # the broken folder has nothing to undo
    expect_original(base)


def check_by_hand(script, base):
    # In a folder whose name has it all; cnfconv takes its key from stdin.
    name = b"by hand \n\xff"
    lay_out(base, {name: {"BRAXEL.CNF": OLD23, "BRAXEL.XLT": TABLE23}})
    script = script.replace("cd /path/to/braxel", 'cd "$BRAXEL"')
    where = os.fsdecode(os.path.join(bytes(base), name))
    os.environ["BRAXEL"] = where
    try:
        first = run(script, base, b"1")
        assert first.returncode == 0, first
        assert files(base)[name] == {"BRAXEL.CNF": NEW23, "BRAXEL.OLD": OLD23,
                                     "BRAXEL.XLT": TABLE23}
        # Run again by mistake: the backup stays, nothing is moved.
        again = run(script, base, b"1")
        assert again.returncode != 0, again
        now = files(base)[name]
        assert now["BRAXEL.CNF"] == NEW23 and now["BRAXEL.OLD"] == OLD23, now.keys()
    finally:
        del os.environ["BRAXEL"]


def check_quiet_key(script, base):
    folder = os.fsdecode(os.path.join(bytes(base), b"new\nline"))
    ran = run(script, pathlib.Path(folder))
    assert ran.returncode == 0 and ran.stdout == b"", ran
    assert pathlib.Path(folder, "NEW.CNF").read_bytes() == NEW31


def check_loop_2x(script, base):
    ran = run(script, base)
    assert ran.returncode == 0, ran
    now = files(base)
    for name in (b"a b", b"bad\xff"):
        assert now[name]["NEW.CNF"] == NEW23, name
    for name in (b"new\nline", b"-dash"):
        assert "NEW.CNF" not in now[name], name
    assert ran.stdout == b"./broken: exit status 106 Runtime error 106 at 0003:0001.\n", ran


def check_check_quiet(script, base):
    ran = run(script, base)
    assert ran.returncode == 0, ran
    assert b"broken/: does not convert" in ran.stdout, ran.stdout
    expect_original(base)


def check_check_editor(script, base):
    folder = pathlib.Path(os.fsdecode(os.path.join(bytes(base), b"broken")))
    ran = run(script, folder)
    assert ran.returncode == 0, ran
    assert (folder / "errors").read_bytes().startswith(b"BRAXEL.XLT:133:1: "), ran
    assert b"vim -q errors" in ran.stdout, ran


def check_check_jq(script, base):
    ran = run(script, base)
    assert ran.returncode == 0, ran
    assert b"broken/: Runtime error 106 at 0003:0001." in ran.stdout, ran.stdout
    assert b"a b/: done" in ran.stdout, ran.stdout


CHECKS = {
    "upgrade-tree": check_upgrade_tree,
    "upgrade-named": check_upgrade_named,
    "upgrade-quiet-tree": check_upgrade_quiet_tree,
    "upgrade-dry-named": check_upgrade_dry_named,
    "upgrade-failed-jq": check_upgrade_failed_jq,
    "upgrade-undo": check_upgrade_undo,
    "by-hand": check_by_hand,
    "quiet-key": check_quiet_key,
    "loop-2x": check_loop_2x,
    "check-quiet": check_check_quiet,
    "check-editor": check_check_editor,
    "check-jq": check_check_jq,
}


def main():
    # An editor that only says how it was started.
    vim = STUBS / "vim"
    vim.write_text('#!/bin/sh\necho "vim $*"\n')
    vim.chmod(0o755)
    examples = readme_examples()
    for name, places in man_examples().items():
        examples.setdefault(name, []).extend(places)
    failed = 0
    for name, places in sorted(examples.items()):
        if name not in CHECKS:
            print(f"{name}: no check for this example")
            failed += 1
            continue
        texts = {re.sub(r"[ \t]+#.*$", "", text, flags=re.M) for _, text in places}
        if len(texts) > 1:
            print(f"{name}: differs between {', '.join(p for p, _ in places)}")
            failed += 1
        for where, script in places:
            work = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv-example."))
            try:
                base = work / "tree"
                base.mkdir()
                lay_out(base)
                CHECKS[name](script, base)
                print(f"{name} ({where}): ok")
            except AssertionError as e:
                print(f"{name} ({where}): FAILED {e!r}")
                failed += 1
            finally:
                shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(STUBS, ignore_errors=True)
    passed = sum(len(p) for p in examples.values()) - failed
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

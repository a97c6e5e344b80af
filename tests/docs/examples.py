#!/usr/bin/env python3
"""Every example of the README and the man pages, run as it is printed.

  examples.py SOURCE_DIR BUILD_DIR

An example is marked in the README by a line <!-- example: NAME --> before
its indented block, and in a man page by a line .\\" example: NAME before
its .EX block; every block of a man page's EXAMPLES section, and every
block of the README that runs one of the programs, must be marked.  Each
runs in bash, with the build folder first on PATH, in a scratch folder of
BRAXEL folders whose names hold a blank, a line end, a byte that is not
UTF-8 and a leading dash, beside a plain one and one with a broken table;
its check below then looks at what it printed and what it left.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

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


def unescape_roff(text):
    for roff, plain in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\e", "\\"),
                        ("\\&", "")):
        text = text.replace(roff, plain)
    return text


def man_examples(path):
    """The marked .EX blocks of a man page, and the unmarked ones of its
    EXAMPLES section."""
    marked, unmarked = {}, []
    lines = path.read_text(encoding="utf-8").splitlines()
    name, section = None, ""
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
        found = re.match(r'^\.\\" example: (\S+)$', line)
        if found:
            name = found.group(1)
        if line == ".EX":
            block = "\n".join(lines[i + 1:lines.index(".EE", i)])
            if name:
                marked[name] = unescape_roff(block)
            elif section == "EXAMPLES":
                unmarked.append(block)
            name = None
    return marked, unmarked


PROGRAM = re.compile(r"^(cnfcheck|cnfconv|cnfupgrade|printf|for |cd |report=)")


def readme_examples(path):
    """The marked blocks of the README, and the unmarked ones that run a
    program, outside the recorded transcripts."""
    marked, unmarked = {}, []
    lines = path.read_text(encoding="utf-8").splitlines()
    name, quiet, i = None, False, 0
    while i < len(lines):
        line = lines[i]
        if "transcripts:begin" in line or "transcript:begin" in line:
            quiet = True
        if "transcripts:end" in line or "transcript:end" in line:
            quiet = False
        found = re.match(r"^<!-- example: (\S+) -->$", line)
        if found:
            name = found.group(1)
        if line.startswith("    ") and not quiet and (i == 0 or lines[i - 1] == ""):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
                block.append(lines[i][4:])
                i += 1
            text = "\n".join(block).rstrip("\n")
            if name:
                marked[name] = text
            elif PROGRAM.match(text):
                unmarked.append(text)
            name = None
            continue
        i += 1
    return marked, unmarked


class Ran:
    def __init__(self, root, result):
        self.root = root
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
    return Ran(root, result)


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
    check(out == wanted, f"{sorted(out)!r}")


def cnfcheck_statuses(example, root):
    ran = run(example + " ; cnfcheck --json -- gone 2>/dev/null | jq -r 'select(.keys)'", root)
    out = set(lines_of(ran))
    check(b"broken/\t106\tRuntime error 106 at 0003:0001." in out, f"{ran.out!r}")
    check(b"plain/\t0\t" in out and b"with blank/\t1\t" in out, f"{ran.out!r}")
    check(not any(line.startswith(b"gone") for line in out), f"{ran.out!r}")


def converted_where_it_works(ran):
    for name, sample in FOLDERS.items():
        made = ran.folder(name) / "NEW.CNF"
        if name == b"broken":
            check(not made.exists(), "NEW.CNF made where the table is broken")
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
    # each folder of the tree in turn, the key piped in.
    body = example.split("\n", 1)[1]
    for name, sample in FOLDERS.items():
        if name == b"broken":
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


CHECKS = {
    "README.md": {
        "cnfcheck-quiet": cnfcheck_quiet,
        "report-line": report_line,
        "convert-then-rename": convert_then_rename,
        "piped-key": piped_key,
        "convert-loop": cnfcheck_convert_loop,
    },
    "man/cnfconv.1": {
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
    },
}


def main():
    failures = 0
    for document, checks in CHECKS.items():
        path = SOURCE / document
        marked, unmarked = (readme_examples if document.endswith(".md") else man_examples)(path)
        for block in unmarked:
            print(f"{document}: an example no test runs:\n{block}\n")
            failures += 1
        for name in sorted(set(marked) ^ set(checks)):
            print(f"{document}: example {name}: " +
                  ("marked, but no check" if name in marked else "checked, but not marked"))
            failures += 1
        for name in sorted(set(marked) & set(checks)):
            with tempfile.TemporaryDirectory() as scratch:
                root = pathlib.Path(scratch) / "tree"
                root.mkdir()
                make_tree(root)
                try:
                    checks[name](marked[name], root)
                    print(f"{document}: example {name}: as the text says")
                except (AssertionError, OSError, subprocess.TimeoutExpired) as failure:
                    print(f"{document}: example {name}:\n{marked[name]}\n  {failure}")
                    failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

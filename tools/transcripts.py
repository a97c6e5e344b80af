#!/usr/bin/env python3
"""Transcripts of the four complete paths of a run, recorded from real runs.

Each path runs the program on a pseudo-terminal in a scratch folder that
holds a copy of a sample, presses its one key once the prompt is shown, and
keeps what the screen showed (CR LF made LF, the start-up colour sequence
taken out), the exit status and what became of NEW.CNF.

  tools/transcripts.py [--program PATH] write   record into README.md's
                                                "How a run looks"
  tools/transcripts.py [--program PATH] check   fail when it differs from a
                                                fresh recording

The README's section is the one record of the transcripts.

Without --program the program is built first, in build-transcripts/.
"""

import argparse
import difflib
import os
import pathlib
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from doc_sections import replace_section

TOP = pathlib.Path(__file__).resolve().parent.parent
README = TOP / "README.md"
BEGIN, END = "<!-- transcripts:begin -->", "<!-- transcripts:end -->"

PROMPT = b"Please choose :    "
START_COLOUR = "\x1b[22;25m"
TIME_LIMIT_S = 20

# name, sample folder, files copied from it, key, title in the README
PATHS = (
    ("release-2", "2.3", ("BRAXEL.CNF", "BRAXEL.XLT"), "1", "Release 2.x file"),
    ("release-3", "3.1", ("BRAXEL.CNF",), "2", "Release 3.x file"),
    ("quit", "2.3", ("BRAXEL.CNF", "BRAXEL.XLT"), "q", "Quit at the menu"),
    ("missing-xlt", "2.3", ("BRAXEL.CNF",), "1", "Release 2.x file without `BRAXEL.XLT`"),
)


def run_on_pty(program, folder, key):
    """Runs the program with the pty as its terminal; gives (screen, status)."""
    env = dict(os.environ, TERM="xterm", LC_ALL="C")
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            os.execve(program, [program], env)
        finally:
            os._exit(127)
    screen = b""
    sent = False
    deadline = time.monotonic() + TIME_LIMIT_S
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                sys.exit(f"{program} did not end within {TIME_LIMIT_S} s; screen so far: {screen!r}")
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: the program has ended and closed the terminal
                break
            if not chunk:
                break
            screen += chunk
            if not sent and PROMPT in screen:
                os.write(master, key.encode())
                sent = True
    finally:
        os.close(master)
    _, wait_status = os.waitpid(pid, 0)
    return screen, os.waitstatus_to_exitcode(wait_status)


def normalise(screen):
    text = screen.decode("ascii").replace("\r\n", "\n").replace(START_COLOUR, "")
    if "\r" in text or "\x1b" in text:
        sys.exit(f"unexpected control bytes on the screen: {text!r}")
    return text


def record(program, sample, files, key):
    with tempfile.TemporaryDirectory(prefix="cnfconv-transcript.") as scratch:
        folder = pathlib.Path(scratch)
        for name in files:
            shutil.copyfile(TOP / "samples" / sample / name, folder / name)
        screen, status = run_on_pty(program, folder, key)
        new_cnf = folder / "NEW.CNF"
        if not new_cnf.exists():
            left = "NEW.CNF absent"
        else:
            data = new_cnf.read_bytes()
            left = f"NEW.CNF {len(data)} bytes"
            if data == (TOP / "samples" / sample / "expected-NEW.CNF").read_bytes():
                left += f", equal to samples/{sample}/expected-NEW.CNF"
    text = normalise(screen)
    ending = f"exit status {status}"
    if not text.endswith("\n"):
        text += "\n"
        ending += ", cursor left behind the prompt"
    return f"$ cnfconv    [key {key}]\n{text}[{ending}; {left}]\n"


def readme_section(transcripts):
    out = ["<!-- Recorded by tools/transcripts.py from real runs: do not edit. -->"]
    for (name, sample, _, key, title), text in zip(PATHS, transcripts):
        out += ["", f"{title} (a copy of `samples/{sample}`, key `{key}`):", ""]
        out += ["    " + line if line else "" for line in text.rstrip("\n").split("\n")]
    out.append("")
    return out


def build_program():
    build = TOP / "build-transcripts"
    subprocess.run(["cmake", "-S", str(TOP), "-B", str(build), "-DBUILD_TESTING=OFF",
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    jobs = str(os.cpu_count() or 2)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "cnfconv"],
                   check=True, stdout=subprocess.DEVNULL)
    return str(build / "cnfconv")


def expected(program):
    """Every file as a fresh recording makes it: {path: text}."""
    transcripts = [record(program, sample, files, key) for _, sample, files, key, _ in PATHS]
    return {README: replace_section(README.read_text(encoding="utf-8"), BEGIN, END,
                                    readme_section(transcripts), "README.md")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", help="the built cnfconv; built when not given")
    parser.add_argument("mode", choices=("write", "check"))
    args = parser.parse_args()
    program = os.path.abspath(args.program) if args.program else build_program()
    wanted = expected(program)

    stale = []
    for path, text in wanted.items():
        current = path.read_text(encoding="utf-8") if path.exists() else ""
        if current == text:
            continue
        if args.mode == "write":
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
            print(f"updated {path.relative_to(TOP)}")
        else:
            stale.append(path)
            name = str(path.relative_to(TOP))
            sys.stdout.writelines(difflib.unified_diff(
                current.splitlines(True), text.splitlines(True), name, name + " (fresh run)"))
    if stale:
        sys.exit("transcripts differ from a fresh run: tools/transcripts.py write")
    if args.mode == "check":
        print(f"{len(PATHS)} transcripts match fresh runs")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The README's transcripts, recorded from real runs.

cnfconv: each of the four complete paths of a run runs the program on a
pseudo-terminal in a scratch folder that holds a copy of a sample, presses
its one key once the prompt is shown, and keeps what the screen showed
(CR LF made LF, the start-up colour sequence taken out), the exit status
and what became of NEW.CNF.  They go to "How a run looks".

cnfcheck: the commands of CNFCHECK_COMMANDS run one after another in one
shell, in a scratch folder that holds a copy of the samples, with the
programs first on PATH; each command and what it printed go to "Look
before you convert".

  tools/transcripts.py [--program PATH] write   record into README.md
  tools/transcripts.py [--program PATH] check   fail when README.md differs
                                                from a fresh recording

The README's sections are the one record of the transcripts.

--program names the built cnfconv, with cnfcheck beside it; without it
both are built first, in build-transcripts/.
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
CHECK_BEGIN = "<!-- cnfcheck-transcript:begin -->"
CHECK_END = "<!-- cnfcheck-transcript:end -->"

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


# The cnfcheck transcript: the bundled samples, then a copy of the release
# 2.3 sample with a typing error in its table, then what the conversion of
# each sample changes.
CNFCHECK_COMMANDS = (
    "cnfcheck samples/2.3 samples/3.1",
    "echo $?",
    "mkdir broken && cp samples/2.3/BRAXEL.* broken/ && sed -i '17s/16/l6/' broken/BRAXEL.XLT",
    "cnfcheck broken",
    "echo $?",
    "cnfcheck --quiet --json samples/2.3 broken",
    "cnfcheck --diff samples/2.3 samples/3.1",
)
# Put between two commands' outputs; keeps $? as the command before left it.
MARK = "___cnfcheck_transcript_command___"


def record_cnfcheck(programs):
    """The cnfcheck commands and what each printed, as README lines."""
    with tempfile.TemporaryDirectory(prefix="cnfconv-transcript.") as scratch:
        shutil.copytree(TOP / "samples", pathlib.Path(scratch) / "samples")
        script = "".join(f"s=$?; echo {MARK}; (exit $s)\n{c}\n" for c in CNFCHECK_COMMANDS)
        env = {"PATH": f"{programs}:/usr/bin:/bin", "LANG": "C.UTF-8"}
        ran = subprocess.run(["sh", "-c", script], cwd=scratch, env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, check=False)
    if ran.stderr:
        sys.exit(f"the cnfcheck commands wrote to standard error:\n{ran.stderr.decode()}")
    outputs = ran.stdout.decode("utf-8").split(MARK + "\n")[1:]
    out = ["<!-- Recorded by tools/transcripts.py from real runs: do not edit. -->", ""]
    for command, output in zip(CNFCHECK_COMMANDS, outputs):
        out.append(f"    $ {command}")
        out += ["    " + line if line else "" for line in output.rstrip("\n").split("\n")
                if output.strip()]
    out.append("")
    return out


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
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "cnfconv", "cnfcheck"],
                   check=True, stdout=subprocess.DEVNULL)
    return str(build / "cnfconv")


def expected(program):
    """Every file as a fresh recording makes it: {path: text}."""
    transcripts = [record(program, sample, files, key) for _, sample, files, key, _ in PATHS]
    text = replace_section(README.read_text(encoding="utf-8"), BEGIN, END,
                           readme_section(transcripts), "README.md")
    text = replace_section(text, CHECK_BEGIN, CHECK_END,
                           record_cnfcheck(os.path.dirname(program)), "README.md")
    return {README: text}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program",
                        help="the built cnfconv, with cnfcheck beside it; built when not given")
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
        print(f"{len(PATHS)} transcripts and {len(CNFCHECK_COMMANDS)} cnfcheck commands"
              " match fresh runs")


if __name__ == "__main__":
    main()

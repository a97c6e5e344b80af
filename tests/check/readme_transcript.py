#!/usr/bin/env python3
"""The cnfcheck transcript in README.md, run again: it must be what the
built programs give.

  readme_transcript.py README BUILD_DIR SAMPLES_DIR

The block between <!-- cnfcheck-transcript:begin --> and
<!-- cnfcheck-transcript:end --> holds commands, each on a line of its own
behind "    $ ", and below each what it prints.  They run one after another
in one shell, in a scratch folder that holds a copy of the samples, with
the build folder first on PATH.
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile

BEGIN = "<!-- cnfcheck-transcript:begin -->"
END = "<!-- cnfcheck-transcript:end -->"
MARK = "___cnfcheck_transcript_command___"


def steps(readme):
    text = readme.read_text(encoding="utf-8")
    block = text[text.index(BEGIN) + len(BEGIN):text.index(END)]
    commands, outputs = [], []
    for line in block.splitlines():
        if line.startswith("    $ "):
            commands.append(line[6:])
            outputs.append([])
        elif commands and line.startswith("    "):
            outputs[-1].append(line[4:])
        elif commands and line == "":
            outputs[-1].append("")
    # A blank line ends the block's last output, not the output itself.
    for lines in outputs:
        while lines and lines[-1] == "" and lines is outputs[-1]:
            lines.pop()
    return commands, ["\n".join(lines) for lines in outputs]


def main():
    readme, build, samples = (pathlib.Path(a) for a in sys.argv[1:4])
    commands, wanted = steps(readme)
    if not commands:
        sys.exit(f"{readme}: no transcript between {BEGIN} and {END}")
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copytree(samples, pathlib.Path(scratch) / "samples")
        # The mark between two outputs keeps $? as the last command left it.
        script = "".join(f"s=$?; echo {MARK}; (exit $s)\n{c}\n" for c in commands)
        env = {"PATH": f"{build.resolve()}:/usr/bin:/bin", "LANG": "C.UTF-8"}
        ran = subprocess.run(["sh", "-c", script], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, check=False)
    if ran.stderr:
        sys.exit(f"the transcript's commands wrote to standard error:\n{ran.stderr.decode()}")
    got = ran.stdout.decode("utf-8").split(MARK + "\n")[1:]
    failures = 0
    for command, want, have in zip(commands, wanted, got):
        have = have.rstrip("\n")
        if have != want:
            failures += 1
            print(f"$ {command}\n--- README\n{want}\n--- now\n{have}\n")
    if failures:
        sys.exit(f"{failures} of {len(commands)} commands print something else now")
    print(f"{len(commands)} commands print what the README shows")


if __name__ == "__main__":
    main()

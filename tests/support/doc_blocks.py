"""The example blocks of the user documentation, for the tests that run
them (tests/docs/examples.py on Linux, tests/windows/doc_examples.py
under Wine).

An example is marked in Markdown by a line <!-- example: NAME --> before
its block (indented by four blanks, or fenced by ```), and in a man page
by a line .\\" example: NAME before its .EX block.

  from doc_blocks import markdown_blocks, man_blocks, unchecked_examples
  marked, unmarked = markdown_blocks(path, counts=lambda text: True)
  failures = unchecked_examples(marked, unmarked, checks)
"""

import re

MARK = re.compile(r"^<!-- example: (\S+) -->$")
MAN_MARK = re.compile(r'^\.\\" example: (\S+)$')


def markdown_blocks(path, counts):
    """The marked blocks of a Markdown file ({name: text}), and the unmarked
    ones for which counts(text) holds, outside the recorded transcripts
    (between lines that hold transcript:begin and transcript:end)."""
    marked, unmarked = {}, []
    lines = path.read_text(encoding="utf-8").splitlines()
    name, quiet, i = None, False, 0
    while i < len(lines):
        line = lines[i]
        if "transcripts:begin" in line or "transcript:begin" in line:
            quiet = True
        if "transcripts:end" in line or "transcript:end" in line:
            quiet = False
        found = MARK.match(line)
        if found:
            name = found.group(1)
        block = None
        if line.startswith("```"):
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("```")),
                       len(lines))
            block, i = lines[i + 1:end], end + 1
        elif line.startswith("    ") and (i == 0 or lines[i - 1] == ""):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
                block.append(lines[i][4:])
                i += 1
        if block is None:
            i += 1
            continue
        if not quiet:
            text = "\n".join(block).rstrip("\n")
            if name:
                marked[name] = text
            elif counts(text):
                unmarked.append(text)
        name = None
    return marked, unmarked


def unescape_roff(text):
    for roff, plain in (("\\-", "-"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\e", "\\"),
                        ("\\&", "")):
        text = text.replace(roff, plain)
    return text


def man_blocks(path):
    """The marked .EX blocks of a man page, and the unmarked ones of its
    EXAMPLES section."""
    marked, unmarked = {}, []
    lines = path.read_text(encoding="utf-8").splitlines()
    name, section = None, ""
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
        found = MAN_MARK.match(line)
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


def unchecked_examples(marked, unmarked, checks):
    """What keeps every example from being run by a check of its own: a
    block without a mark, a mark without a check, a check without a mark;
    one line (or block) each."""
    failures = [f"an example no test runs:\n{block}" for block in unmarked]
    failures += [f"example {name}: " + ("marked, but no check" if name in marked
                                        else "checked, but not marked")
                 for name in sorted(set(marked) ^ set(checks))]
    return failures

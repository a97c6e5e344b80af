"""Generated sections of the documentation: the lines between two marker lines."""

import sys


def replace_section(text, begin, end, body, path):
    """Gives `text` with the lines between the marker lines `begin` and `end`
    replaced by the lines of `body`; ends the program when a marker is missing."""
    lines = text.split("\n")
    try:
        first = lines.index(begin)
        last = lines.index(end, first)
    except ValueError:
        sys.exit(f"{path}: markers {begin!r} and {end!r} not found, one per line")
    return "\n".join(lines[: first + 1] + body + lines[last:])

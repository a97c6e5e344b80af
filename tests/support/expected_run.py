"""The model of a run for the tests written in Python: the named lines of
the screen and the releases of the menu, read from expected_run.h, which
stays their one record.

  from expected_run import LINE     # LINE["kCreatingNew"] == "Creating NEW.CNF"
  from expected_run import RELEASES # RELEASES[0]["key"] == "1"
"""

import pathlib
import re

MODEL = pathlib.Path(__file__).resolve().parent / "expected_run.h"
LITERAL = r'"((?:[^"\\]|\\.)*)"'


def unescape(literal):
    return literal.encode("ascii").decode("unicode_escape")


def model_lines(text):
    """Every `inline const std::string kName = "...";` of expected_run.h, its
    string literals joined and their escapes undone: {"kName": text}."""
    found = {}
    definition = re.compile(r'inline const std::string (k\w+) =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')
    for name, literals in definition.findall(text):
        found[name] = "".join(unescape(p) for p in re.findall(LITERAL, literals))
    return found


FIELD = re.compile(r"\.(\w+) = ('(?:[^'\\]|\\.)'|" + LITERAL + r"|\d+|true|false)")


def model_releases(text):
    """The rows of kReleases, in the menu's order, each a dict of its fields
    (`key` and the texts as str, the sizes as int, `reads_table` as bool)."""
    table = re.search(r"inline const std::vector<Release> kReleases = \{(.*?)\n\};", text, re.S)
    if table is None:
        raise SystemExit(f"{MODEL}: no table kReleases")
    rows = []
    for row in re.findall(r"\{(\.key = .*?)\}", table.group(1), re.S):
        fields = {}
        for name, value, _ in FIELD.findall(row):
            if value.startswith("'"):
                fields[name] = unescape(value[1:-1])
            elif value.startswith('"'):
                fields[name] = unescape(value[1:-1])
            elif value in ("true", "false"):
                fields[name] = value == "true"
            else:
                fields[name] = int(value)
        missing = {"key", "menu_line", "record_size", "carried", "reads_table", "sample"} - set(fields)
        if missing:
            raise SystemExit(f"{MODEL}: a row of kReleases without {sorted(missing)}: {row}")
        rows.append(fields)
    if not rows:
        raise SystemExit(f"{MODEL}: kReleases has no rows")
    return rows


_TEXT = MODEL.read_text(encoding="utf-8")
LINE = model_lines(_TEXT)
RELEASES = model_releases(_TEXT)
# A digit the menu ignores, as kNotAMenuKey: the one behind the last
# release's key.
NOT_A_MENU_KEY = chr(ord(RELEASES[-1]["key"]) + 1)

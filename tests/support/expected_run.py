"""The model of a run for the tests written in Python: the named lines of
the screen, read from expected_run.h, which stays their one record.

  from expected_run import LINE     # LINE["kCreatingNew"] == "Creating NEW.CNF"
"""

import pathlib
import re

MODEL = pathlib.Path(__file__).resolve().parent / "expected_run.h"


def model_lines():
    """Every `inline const std::string kName = "...";` of expected_run.h, its
    string literals joined and their escapes undone: {"kName": text}."""
    found = {}
    definition = re.compile(r'inline const std::string (k\w+) =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')
    for name, literals in definition.findall(MODEL.read_text(encoding="utf-8")):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
        found[name] = "".join(p.encode("ascii").decode("unicode_escape") for p in pieces)
    return found


LINE = model_lines()

"""The releases of the menu, as the program's rows give them.

src/conversion/conversion_choice.h holds one row of kConversionChoices per
release, each field named (`.key = '1'`, `.record_size = ...`); a record
size may name a record type of src/conversion/records.h. This module reads
them for the generated sections of the documentation, and a docs test
checks what it reads against what the built program holds.
"""

import pathlib
import re
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent
CHOICES = TOP / "src" / "conversion" / "conversion_choice.h"
RECORDS = TOP / "src" / "conversion" / "records.h"

FIELDS = ("key", "first", "last", "short_name", "menu_line", "record_size", "carry_over",
          "reads_table")
VALUE = (r"'(?P<char>[^'\\])'"
         r'|"(?P<text>(?:[^"\\]|\\.)*)"'
         r"|(?P<number>\d+)"
         r"|std::tuple_size_v<(?P<record>\w+)>"
         r"|\{(?P<first>\d+), (?P<last>\d+)\}"
         r"|(?P<bool>true|false)")
FIELD = re.compile(r"\.(\w+) = (?:" + VALUE + r")")


def record_sizes():
    """{"CnfRecord20": 1368, ...} from records.h."""
    text = RECORDS.read_text(encoding="utf-8")
    return {name: int(size) for name, size in
            re.findall(r"using (\w+) = std::array<std::uint8_t, (\d+)>;", text)}


def read_rows():
    """The rows in the menu's order, each a dict of FIELDS: key and texts as
    str, record_size as int, carry_over as (first, last), reads_table as
    bool. Ends the program when the table cannot be read."""
    text = CHOICES.read_text(encoding="utf-8")
    table = re.search(r"inline constexpr std::array kConversionChoices = \{(.*?)\n\};", text, re.S)
    if table is None:
        sys.exit(f"{CHOICES}: no table kConversionChoices")
    sizes = record_sizes()
    rows = []
    for body in table.group(1).split("ConversionChoice{")[1:]:
        row = {}
        for match in FIELD.finditer(body):
            name, value = match.group(1), match.groupdict()
            if value["char"] is not None:
                row[name] = value["char"]
            elif value["text"] is not None:
                row[name] = value["text"]
            elif value["number"] is not None:
                row[name] = int(value["number"])
            elif value["record"] is not None:
                if value["record"] not in sizes:
                    sys.exit(f"{CHOICES}: {value['record']} is no record type of {RECORDS}")
                row[name] = sizes[value["record"]]
            elif value["first"] is not None:
                row[name] = (int(value["first"]), int(value["last"]))
            else:
                row[name] = value["bool"] == "true"
        if tuple(row) != FIELDS:
            sys.exit(f"{CHOICES}: a row of kConversionChoices whose fields read as {tuple(row)}, "
                     f"not {FIELDS}: {body.strip()}")
        rows.append(row)
    if not rows:
        sys.exit(f"{CHOICES}: kConversionChoices has no rows")
    return rows


def as_lines(rows):
    """The rows one a line, their fields parted by tabs, as the docs test's
    program prints them."""
    return [
        "\t".join((r["key"], r["first"], r["last"], r["short_name"], r["menu_line"],
                   str(r["record_size"]), f"{r['carry_over'][0]}-{r['carry_over'][1]}",
                   "table" if r["reads_table"] else "no table"))
        for r in rows
    ]


if __name__ == "__main__":
    print("\n".join(as_lines(read_rows())))

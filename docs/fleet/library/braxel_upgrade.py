#!/usr/bin/python3
# Copyright 2026 the cnfconv authors.  MIT licence (see LICENSE).
"""The Ansible module beside upgrade.yml: cnfupgrade over a host's BRAXEL
folders, each folder reported from the JSON line cnfupgrade gives for it."""

import base64
import fnmatch
import json
import os
import signal
import subprocess
import time

from ansible.module_utils.basic import AnsibleModule

DOCUMENTATION = r"""
---
module: braxel_upgrade
short_description: Upgrade the BRAXEL folders of a host with cnfupgrade
description:
  - Runs C(cnfupgrade --json -r) over every folder at or below I(roots) and
    reports each folder from the JSON line cnfupgrade gives for it, whatever
    cnfupgrade's exit status, as upgraded, already release 3.1a, skipped,
    failed, or unreachable with its reason.
  - The task is changed when a folder was upgraded (or undone). It does not
    fail for a folder; the folders that count as failures are in
    I(failures), for the play to fail the host by.
  - In check mode it runs C(cnfupgrade --dry-run), which changes nothing. In
    diff mode it shows, for each folder that is or would be upgraded, what
    the new record keeps and drops, where the host's cnfupgrade has
    C(--diff).
options:
  roots:
    description: The folders to work on, each with every folder below it.
    type: list
    elements: str
    required: true
  program:
    description: cnfupgrade, by a name on the PATH or by its path.
    type: str
    default: cnfupgrade
  undo:
    description: Run C(cnfupgrade --undo), which puts each BRAXEL.OLD back.
    type: bool
    default: false
  timeout:
    description:
      - Seconds cnfupgrade may take. When they run out, it is stopped, each
        folder is reported as it stands then, and the host counts as failed.
      - A folder that another process has locked is waited for at most 10
        seconds, or a third of these where that is less, and then skipped
        as C(locked by another process), so that one lock does not use up
        the time of the whole run.
    type: int
    default: 600
  accept_folders:
    description:
      - Shell-style patterns of folders (as cnfupgrade names them, the root
        and the path below it) whose skip or failure is known and accepted.
        Such a folder is reported, but not counted among the failures.
    type: list
    elements: str
    default: []
  accept_reasons:
    description:
      - Shell-style patterns of reasons (cnfupgrade's C(reason), or its first
        part up to a colon, or its C(report)) that are known and accepted,
        such as C(BRAXEL.OLD exists).
    type: list
    elements: str
    default: []
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: Upgrade the BRAXEL folders
  braxel_upgrade:
    roots: [/srv/braxel]
    accept_reasons: [BRAXEL.OLD exists]
  register: braxel
"""

RETURN = r"""
folders:
  description: cnfupgrade's JSON object of each folder, with C(accepted).
  type: list
  returned: always
summary:
  description: How many folders were upgraded, already, skipped, failed,
    undone, unreachable, accepted and stopped (by the time limit).
  type: dict
  returned: always
failures:
  description: One line for each folder that fails the host, and for
    trouble of cnfupgrade itself.
  type: list
  returned: always
report:
  description: The summary line, then one line for each folder that was not
    already release 3.1a.
  type: list
  returned: always
timed_out:
  description: Whether the time limit ran out.
  type: bool
  returned: always
"""

DONE = ("upgraded", "undone")  # the actions that change a folder
GOOD = DONE + ("already",)
OLD_PARTS = ("carried", "dropped")  # what of the old record the changes name
STOP_GRACE = 5  # seconds between SIGTERM and SIGKILL
AFTER_LIMIT = 60  # seconds for the dry run that tells the folders after a stop
LOCK_WAIT = 10  # seconds a locked folder is waited for at most, as cnfupgrade waits by default


def run(argv, seconds):
    """Runs argv for at most seconds; (status, stdout, stderr, timed_out).
    A stopped run leaves what it wrote by then."""
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=max(seconds, 0.1))
        return process.returncode, out, err, False
    except subprocess.TimeoutExpired:
        pass
    out, err = b"", b""
    for stop in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, stop)
        except ProcessLookupError:
            pass
        try:
            out, err = process.communicate(timeout=STOP_GRACE)
            break
        except subprocess.TimeoutExpired:
            continue
    return process.returncode, out, err, True


def json_lines(out):
    """The folders of cnfupgrade's JSON lines, whole lines only."""
    folders = []
    for line in out.split(b"\n"):
        try:
            folder = json.loads(line.decode("utf-8"))
        except ValueError:
            continue
        if isinstance(folder, dict) and "action" in folder and "folder" in folder:
            folders.append(folder)
    return folders


def key_of(folder):
    """The exact bytes of the folder's name."""
    return base64.b64decode(folder.get("folder_base64", ""))


def why(folder):
    """cnfupgrade's reason, with the report line and status before it."""
    parts = []
    if folder.get("report"):
        parts.append("%s (status %s)" % (folder["report"], folder.get("status")))
    elif folder.get("status") not in (None, 0):
        parts.append("status %s" % folder["status"])
    if folder.get("reason"):
        parts.append(folder["reason"])
    return "; ".join(parts)


def accepted(folder, params):
    if folder["action"] not in ("skipped", "failed"):
        return False
    if any(fnmatch.fnmatchcase(folder["folder"], p) for p in params["accept_folders"]):
        return True
    reason = folder.get("reason") or ""
    # A reason's first part names what happened ("BRAXEL.OLD exists"); what
    # follows it tells what to do, in words that may change.
    said = [reason, reason.split(": ", 1)[0], folder.get("report") or ""]
    return any(fnmatch.fnmatchcase(s, p) for p in params["accept_reasons"] for s in said if s)


def line_of(folder, dry):
    """What became of the folder, in words, as cnfupgrade tells it."""
    action = folder["action"]
    would = "would be " if dry else ""
    if action == "upgraded":
        text = "%supgraded from release %s (key %s)" % (would, folder.get("release"),
                                                       folder.get("key"))
    elif action == "undone":
        text = "%sundone: BRAXEL.OLD is BRAXEL.CNF again" % would
    elif action == "already":
        # Under --undo, a folder with nothing to undo says so in its reason.
        text = folder.get("reason") or "already release 3.1a"
    elif action == "skipped":
        text = "%sskipped: %s" % (would, why(folder))
    elif action == "failed":
        text = "%s: %s" % ("would fail" if dry else "failed", why(folder))
    elif action == "unreachable":
        text = "cannot be looked at: " + why(folder)
    else:
        text = "%s: %s" % (action, why(folder))
    if folder.get("accepted"):
        text += " (accepted)"
    return "%s: %s" % (folder["folder"], text)


def diff_of(folder):
    """The folder's changes as a file's diff: the parts of the old record
    before, those of the new one after, the carried ones on both sides."""
    changes = folder.get("changes")
    if not isinstance(changes, list):
        return None
    old = [c.get("text", "") for c in changes if c.get("change") in OLD_PARTS]
    new = [c.get("text", "") for c in changes if c.get("change") != "dropped"]
    release = folder.get("release") or "?"
    sides = [("%s/BRAXEL.CNF (release %s)" % (folder["folder"], release), old),
             ("%s/BRAXEL.CNF (release 3.1a)" % folder["folder"], new)]
    if folder["action"] == "undone":
        sides.reverse()
    (before_header, before), (after_header, after) = sides
    return {"before_header": before_header, "after_header": after_header,
            "before": "".join(line + "\n" for line in before),
            "after": "".join(line + "\n" for line in after)}


def has_diff(program):
    status, out, _, _ = run([program, "--help"], 30)
    return status == 0 and b"--diff" in out


def summary_of(folders):
    counts = dict.fromkeys(("upgraded", "already", "skipped", "failed", "undone",
                            "unreachable", "stopped", "accepted"), 0)
    for folder in folders:
        counts[folder["action"]] = counts.get(folder["action"], 0) + 1
        counts["accepted"] += bool(folder.get("accepted"))
    return counts


def summary_line(counts, total, dry, undo):
    # As cnfupgrade's own summary: an unreachable folder counts as failed.
    failed = counts["failed"] + counts["unreachable"]
    head = "%d folder%s" % (total, "" if total == 1 else "s")
    if dry:
        head += " (check mode: nothing changed)"
    if undo:
        words = ["%d %s" % (counts["undone"], "would be undone" if dry else "undone")]
    else:
        words = ["%d %s" % (counts["upgraded"], "would be upgraded" if dry else "upgraded"),
                 "%d already" % counts["already"]]
    words += ["%d skipped" % counts["skipped"],
              "%d %s" % (failed, "would fail" if dry else "failed")]
    if counts["stopped"]:
        words.append("%d stopped" % counts["stopped"])
    line = "%s: %s" % (head, ", ".join(words))
    if counts["accepted"]:
        line += "; %d of them accepted" % counts["accepted"]
    return line


def after_stop(argv, roots, before, seconds):
    """The folders of a run stopped by the time limit: those the dry run
    before would have changed and the dry run now would not, were changed by
    the run; those it still would change were stopped.  (cnfupgrade hands
    on each folder's line at once, but only once every folder of its batch
    is done: a stopped run may have upgraded folders it has not told.)"""
    _, out, _, _ = run(argv + ["--dry-run", "--"] + roots, AFTER_LIMIT)
    now = {key_of(f): f for f in json_lines(out)}
    folders = []
    for key, then in before.items():
        current = now.get(key)
        if then["action"] in DONE and current is not None and current["action"] != then["action"]:
            folders.append(dict(then, dry_run=False))
        elif then["action"] in DONE:
            folders.append(dict(then, action="stopped", dry_run=False,
                                reason="cnfupgrade was stopped after %d seconds" % seconds))
        else:
            folders.append(dict(current or then, dry_run=False))
    return folders


def main():
    module = AnsibleModule(
        argument_spec={
            "roots": {"type": "list", "elements": "str", "required": True},
            "program": {"type": "str", "default": "cnfupgrade"},
            "undo": {"type": "bool", "default": False},
            "timeout": {"type": "int", "default": 600},
            "accept_folders": {"type": "list", "elements": "str", "default": []},
            "accept_reasons": {"type": "list", "elements": "str", "default": []},
        },
        supports_check_mode=True,
    )
    params = module.params
    dry = module.check_mode
    program = params["program"]
    if "/" not in program:
        found = module.get_bin_path(program)
        if not found and module.check_mode:
            module.fail_json(msg="%s is not installed on this host, and check mode installs "
                                 "nothing: what it would do cannot be told" % program)
        if not found:
            module.fail_json(msg="%s is not installed on this host: name the cnfconv package in "
                                 "braxel_deb, or its path in cnfupgrade" % program)
        program = found
    elif not os.access(program, os.X_OK):
        module.fail_json(msg="%s cannot be run on this host" % program)
    if not params["roots"]:
        module.fail_json(msg="no folders: braxel_roots is empty")
    if params["timeout"] < 1:
        module.fail_json(msg="braxel_timeout is %d: it is the seconds cnfupgrade may take, "
                             "1 or more" % params["timeout"])

    argv = [program, "--json", "-r"] + (["--undo"] if params["undo"] else [])
    with_diff = module._diff and has_diff(program)
    if module._diff and not with_diff:
        module.warn("%s has no --diff: the folders are told without their changes" % program)
    roots = ["--"] + params["roots"]
    deadline = time.monotonic() + params["timeout"]
    failures = []

    # The dry run before the run tells, should the time run out, which
    # folders the run has changed by then.
    diff = ["--diff"] if with_diff else []
    lock_wait = ["--lock-wait=%d" % min(LOCK_WAIT, params["timeout"] // 3)]
    status, out, err, timed_out = run(argv + ["--dry-run"] + (diff if dry else []) + roots,
                                      deadline - time.monotonic())
    folders = json_lines(out)
    if not dry and timed_out:
        folders = []  # the dry run changed nothing, and the run never began
    elif not dry:
        before = {key_of(f): f for f in folders}
        status, out, err, timed_out = run(argv + lock_wait + diff + roots,
                                          deadline - time.monotonic())
        folders = after_stop(argv, params["roots"], before, params["timeout"]) if timed_out \
            else json_lines(out)
    if timed_out:
        failures.append("cnfupgrade did not finish within %d seconds and was stopped; a folder "
                        "may be locked by another process" % params["timeout"])
    # Trouble of cnfupgrade's own: status 2 without a folder that cannot be
    # looked at (or a signal, or no cnfupgrade at all), or any failure
    # without a folder named.
    elif (status not in (0, 1, 3) and not any(f["action"] == "unreachable" for f in folders)) \
            or (status != 0 and not folders):
        text = err.decode("utf-8", "replace").strip()
        if not folders:
            module.fail_json(msg="cnfupgrade ended with status %s: %s" % (status, text),
                             rc=status, stderr=text)
        failures.append("cnfupgrade ended with status %s: %s" % (status, text))

    for folder in folders:
        folder["accepted"] = accepted(folder, params)
        if folder["action"] not in GOOD and not folder["accepted"]:
            failures.append(line_of(folder, dry))
        elif folder.get("warning"):
            # Done, but perhaps not on the medium yet (cnfupgrade's status 3).
            failures.append("%s; warning: %s" % (line_of(folder, dry), folder["warning"]))
    counts = summary_of(folders)
    report = [summary_line(counts, len(folders), dry, params["undo"])]
    report += [line_of(f, dry) for f in folders if f["action"] != "already"]
    result = {
        "changed": any(f["action"] in DONE for f in folders),
        "folders": folders,
        "summary": counts,
        "failures": failures,
        "report": report,
        "timed_out": timed_out,
        "msg": report[0],
    }
    if with_diff:
        result["diff"] = [d for d in (diff_of(f) for f in folders if f["action"] in DONE) if d]
    module.exit_json(**result)


if __name__ == "__main__":
    main()

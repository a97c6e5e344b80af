#!/usr/bin/env python3
"""The fleet playbook, run twice against localhost on a mixed set of folders.

  playbook_test.py PLAYBOOK CNFUPGRADE SAMPLES

First run: the release 2.3 and 3.1 folders are changed, the folder already
at release 3.1a is ok, the broken and the odd folder are failed, and the
playbook ends in failure.  Second run: nothing is changed, the same
folders are ok or failed.  --check changes nothing.
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

PLAYBOOK, PROGRAM, SAMPLES = (pathlib.Path(p).resolve() for p in sys.argv[1:4])


def sample(name):
    return (SAMPLES / name).read_bytes()


def lay_out(root):
    table = sample("2.3/BRAXEL.XLT")
    folders = {
        "site 2.3": {"BRAXEL.CNF": sample("2.3/BRAXEL.CNF"), "BRAXEL.XLT": table},
        "site 3.1": {"BRAXEL.CNF": sample("3.1/BRAXEL.CNF")},
        "site\nnewline": {"BRAXEL.CNF": sample("3.1/BRAXEL.CNF")},
        "already": {"BRAXEL.CNF": sample("3.1/expected-NEW.CNF")},
        "broken": {"BRAXEL.CNF": sample("2.3/BRAXEL.CNF"), "BRAXEL.XLT": b"1\r\nx\r\n"},
        "odd": {"BRAXEL.CNF": b"too short"},
    }
    for name, files in folders.items():
        (root / name).mkdir()
        for file, data in files.items():
            (root / name / file).write_bytes(data)


def play(root, work, *extra):
    inventory = work / "hosts"
    inventory.write_text("localhost ansible_connection=local "
                         f"ansible_python_interpreter={sys.executable}\n")
    # The tree callback, which ansible-core itself has, keeps each host's
    # last task result as JSON: the per-folder report of the play.
    tree = work / "tree"
    shutil.rmtree(tree, ignore_errors=True)
    env = dict(os.environ, ANSIBLE_CALLBACKS_ENABLED="ansible.builtin.tree",
               ANSIBLE_CALLBACK_TREE_DIR=str(tree), ANSIBLE_NOCOLOR="1",
               ANSIBLE_LOCAL_TEMP=str(work / "tmp"), ANSIBLE_HOME=str(work / "home"),
               ANSIBLE_RETRY_FILES_ENABLED="0")
    variables = json.dumps({"braxel_roots": [str(root)], "cnfupgrade": str(PROGRAM)})
    ran = subprocess.run(["ansible-playbook", "-i", str(inventory), str(PLAYBOOK), "-e", variables,
                          *extra], env=env, capture_output=True, text=True, timeout=300)
    report = tree / "localhost"
    assert report.exists(), ran.stdout[-3000:] + ran.stderr
    items = json.loads(report.read_text())["results"]
    by_folder = {}
    for item in items:
        state = "failed" if item.get("failed") else "changed" if item.get("changed") else "ok"
        by_folder[os.path.relpath(item["item"]["folder"], root)] = state
    return ran.returncode, by_folder


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv-fleet."))
    try:
        root = work / "braxel"
        root.mkdir()
        lay_out(root)
        failed = {"broken": "failed", "odd": "failed"}
        status, checked = play(root, work, "--check")
        assert status == 2, status
        assert checked == {"site 2.3": "changed", "site 3.1": "changed",
                           "site\nnewline": "changed", "already": "ok", **failed}, checked
        assert not (root / "site 3.1" / "BRAXEL.OLD").exists(), "--check changed a folder"
        status, first = play(root, work)
        assert status == 2, status  # the failed folders fail the play
        assert first == {"site 2.3": "changed", "site 3.1": "changed",
                         "site\nnewline": "changed", "already": "ok", **failed}, first
        assert (root / "site 3.1" / "BRAXEL.CNF").read_bytes() == sample("3.1/expected-NEW.CNF")
        assert (root / "site 3.1" / "BRAXEL.OLD").read_bytes() == sample("3.1/BRAXEL.CNF")
        status, second = play(root, work)
        assert status == 2, status
        assert second == {"site 2.3": "ok", "site 3.1": "ok", "site\nnewline": "ok",
                          "already": "ok", **failed}, second
        print("fleet: --check changes nothing; the first run changes 3 folders, fails 2;"
              " the second changes none")
        print("1 passed, 0 failed")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

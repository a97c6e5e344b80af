#!/usr/bin/env python3
"""The fleet playbook as administrators run it: Ansible over real SSH to
two inventory hosts, every example of docs/fleet/README.md as it is
printed.

  playbook_test.py FLEET_DIR DEB SAMPLES

FLEET_DIR holds upgrade.yml, library/ and inventory.yml (docs/fleet), DEB
is the cnfconv package built from the same sources, SAMPLES the bundled
samples.  Needs root: it starts sshd (tests/fleet/ssh_hosts.py), makes a
user who becomes root with sudo, and the play installs DEB on this
machine, which the test removes again at the end.

Both hosts are this machine, each with folders of its own, named in the
inventory with the other variables of the play (the play's own defaults
must not hide them): alpha has a root that is not there beside one with
folders to upgrade, one already current and one that fails, and a time
limit; beta a skip accepted by its reason and one accepted by its folder.
The runs, in turn: the package installed and the folders upgraded; the
examples copied from the installed package; a second run that changes
nothing; undo; --check --diff, which changes nothing; folders held by
another user's locks past the time limit, then one that is skipped; the
run after them.
"""

import base64
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "support"))
from doc_blocks import markdown_blocks, unchecked_examples  # noqa: E402
from ssh_hosts import SshHosts  # noqa: E402

FLEET, DEB, SAMPLES = (pathlib.Path(p).resolve() for p in sys.argv[1:4])
SHIPPED = ["README.md", "upgrade.yml", "inventory.yml", "library/braxel_upgrade.py"]
INSTALLED = pathlib.Path("/usr/share/doc/cnfconv/examples")
CACHE = pathlib.Path("/var/cache/cnfconv")
UPGRADE_TASK = "Upgrade the folders with cnfupgrade"
LIMIT = 10  # alpha's braxel_timeout, in seconds

# A table of 16 entries, then one that is not a number: key 1 ends with
# Runtime error 106.
BROKEN_TABLE = b"".join(b"%d\r\n" % n for n in range(16)) + b"l6\r\n"


def sample(name):
    return (SAMPLES / name).read_bytes()


def old_2x():
    return {"BRAXEL.CNF": sample("2.3/BRAXEL.CNF"), "BRAXEL.XLT": sample("2.3/BRAXEL.XLT")}


def old_3x():
    return {"BRAXEL.CNF": sample("3.1/BRAXEL.CNF")}


# Each host's folders, below its own folder: name -> files.
LAYOUT = {
    "alpha": {
        b"braxel/site 2.3": old_2x(),
        b"braxel/site\nnewline": old_3x(),
        b"braxel/not utf-8 \xff": old_3x(),
        b"braxel/already": {"BRAXEL.CNF": sample("3.1/expected-NEW.CNF")},
        b"braxel/broken": {"BRAXEL.CNF": sample("2.3/BRAXEL.CNF"), "BRAXEL.XLT": BROKEN_TABLE},
    },
    "beta": {
        b"braxel/site 3.1": old_3x(),
        # An older record kept by hand: never overwritten.
        b"braxel/kept": {"BRAXEL.CNF": sample("3.1/BRAXEL.CNF"),
                         "BRAXEL.OLD": sample("2.3/BRAXEL.CNF")},
        b"braxel/archive/odd": {"BRAXEL.CNF": b"too short"},
    },
}
UPGRADES = {  # the folders a run upgrades, and what from
    "alpha": {b"braxel/site 2.3": "2.3", b"braxel/site\nnewline": "3.1",
              b"braxel/not utf-8 \xff": "3.1"},
    "beta": {b"braxel/site 3.1": "3.1"},
}
MISSING_ROOT = b"gone"
# The old bytes that each release's new record drops, from the record
# layouts, as the diff shows them on the old side.
DROPPED = {"2.3": "-dropped: old bytes 1060-1362 (303 bytes, 302 not zero)",
           "3.1": "-dropped: old bytes 1729-2042 (314 bytes, 313 not zero)"}


def inventory_variables(work):
    """The play's variables in the inventory: per host, and for all."""
    def root(host, name):
        return os.fsdecode(bytes(work / host) + b"/" + name)

    return {
        "alpha": {"braxel_roots": [root("alpha", b"braxel"), root("alpha", MISSING_ROOT)],
                  "braxel_timeout": LIMIT},
        "beta": {"braxel_roots": [root("beta", b"braxel")],
                 "braxel_accept_folders": [root("beta", b"braxel/archive/*")]},
    }


GROUP_VARIABLES = {"braxel_accept_reasons": ["BRAXEL.OLD exists"]}


def lay_out(work):
    for host, folders in LAYOUT.items():
        for name, files in folders.items():
            folder = pathlib.Path(os.fsdecode(bytes(work / host) + b"/" + name))
            folder.mkdir(parents=True)
            for file, data in files.items():
                (folder / file).write_bytes(data)


def snapshot(work):
    """Every file of the hosts' folders, by its path: its bytes."""
    return {p: p.read_bytes() for host in LAYOUT for p in sorted((work / host).rglob("*"))
            if p.is_file()}


def check(condition, what):
    if not condition:
        raise AssertionError(what)


RECAP = re.compile(r"^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$", re.M)


class Play:
    """One run of ansible-playbook: its status, output, recap and results."""

    def __init__(self, ran, results, work):
        self.status = ran.returncode
        self.out = ran.stdout
        self.err = ran.stderr
        self.work = work
        self.recap = {host: {k: int(v) for k, v in (w.split("=") for w in words.split())}
                      for host, words in RECAP.findall(self.out.split("PLAY RECAP")[-1])}
        self.results = results

    def __str__(self):
        return f"status {self.status}\n{self.out[-6000:]}\n{self.err[-2000:]}"

    def result(self, host, task=UPGRADE_TASK):
        found = [r for r in self.results if r["host"] == host and r["task"] == task]
        check(len(found) == 1, f"{host}: {len(found)} results of {task!r}\n{self}")
        return found[0]

    def folders(self, host):
        """The folders the upgrade task told of host: bytes of the name below
        the host's folder -> its action, with "+accepted" when accepted."""
        told = {}
        prefix = bytes(self.work / host) + b"/"
        for folder in self.result(host)["result"]["folders"]:
            name = base64.b64decode(folder["folder_base64"])
            check(name.startswith(prefix), f"{name!r} is not below {prefix!r}")
            told[name[len(prefix):]] = folder["action"] + ("+accepted" if folder["accepted"] else "")
        return told


def play(command, cwd, env, results_file, work):
    results_file.write_text("")
    ran = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=600, check=False)
    results = [json.loads(line) for line in results_file.read_text().splitlines()]
    return Play(ran, results, work)


def expect_recap(played, host, **counts):
    got = played.recap.get(host)
    check(got is not None, f"no recap line for {host}\n{played}")
    for key, value in counts.items():
        check(got[key] == value, f"{host}: {key}={got[key]}, not {value}\n{played}")


def expect_upgraded(work, host, names):
    for name, sample_name in names.items():
        folder = pathlib.Path(os.fsdecode(bytes(work / host) + b"/" + name))
        check((folder / "BRAXEL.CNF").read_bytes() == sample(f"{sample_name}/expected-NEW.CNF"),
              f"{host} {name!r}: BRAXEL.CNF is not the new record")
        check((folder / "BRAXEL.OLD").read_bytes() == sample(f"{sample_name}/BRAXEL.CNF"),
              f"{host} {name!r}: BRAXEL.OLD is not the old record")


def package_version():
    ran = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "cnfconv"],
                         capture_output=True, text=True, check=False)
    words = ran.stdout.split()
    return words[-1] if ran.returncode == 0 and "installed" in words[:3] else None


def remove_package():
    subprocess.run(["dpkg", "--purge", "cnfconv"], stdin=subprocess.DEVNULL,
                   capture_output=True, check=True, timeout=300)


# The checks of the README's examples, by name, in the order they run.

def install_and_upgrade(example, ctx):
    deb_name = re.search(r"\$PWD/(\S+\.deb)", example)
    check(deb_name and deb_name.group(1) == DEB.name,
          f"the example names {deb_name and deb_name.group(1)}, the build made {DEB.name}")
    source = ctx.admin / "source"
    for name in ("upgrade.yml", "library/braxel_upgrade.py"):
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(FLEET / name, source / name)
    shutil.copyfile(DEB, source / DEB.name)
    ctx.write_inventory(source)
    first = ctx.play(example, source)
    check(first.status == 2, f"a failed host fails the play\n{first}")
    version = subprocess.run(["dpkg-deb", "--field", str(DEB), "Version"], capture_output=True,
                             text=True, check=True).stdout.strip()
    check(package_version() == version, f"cnfconv {version} is not installed\n{first}")
    # Both hosts are this machine: one installs the package, the other,
    # having waited for dpkg's lock, finds it installed.
    installs = sorted(first.result(host, "Install the cnfconv package")["status"]
                      for host in ("alpha", "beta"))
    check(installs in (["changed", "changed"], ["changed", "ok"]), f"{installs}\n{first}")
    # alpha: the upgrades are told and counted beside the failures.
    check(first.folders("alpha") == {
        b"braxel/site 2.3": "upgraded", b"braxel/site\nnewline": "upgraded",
        b"braxel/not utf-8 \xff": "upgraded", b"braxel/already": "already",
        b"braxel/broken": "failed", MISSING_ROOT: "unreachable"}, first.folders("alpha"))
    failures = first.result("alpha")["result"]["failures"]
    check(len(failures) == 2, failures)
    check(any("/braxel/broken: failed: Runtime error 106 at 0003:0001. (status 106)" in f
              for f in failures), failures)
    check(any(f.endswith("/gone: cannot be looked at: No such file or directory")
              for f in failures), failures)
    check("6 folders: 3 upgraded, 1 already, 0 skipped, 2 failed" in first.out, first)
    expect_recap(first, "alpha", failed=1)
    check(first.result("alpha")["status"] == "changed", f"alpha upgraded folders\n{first}")
    # beta: both skips accepted, one by its reason (for all), one by its folder.
    check(first.folders("beta") == {b"braxel/site 3.1": "upgraded",
                                    b"braxel/kept": "skipped+accepted",
                                    b"braxel/archive/odd": "skipped+accepted"},
          first.folders("beta"))
    expect_recap(first, "beta", failed=0)
    check("; 2 of them accepted" in first.out, first)
    for host, names in UPGRADES.items():
        expect_upgraded(ctx.work, host, names)


def copy_examples(example, ctx):
    ran = subprocess.run(["bash", "-c", example + "\npwd"], cwd=ctx.admin, env=ctx.env,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60,
                         check=False)
    check(ran.returncode == 0, ran.stderr)
    copy = pathlib.Path(ran.stdout.strip())
    check(copy == ctx.admin / "braxel-fleet", copy)
    for name in SHIPPED:
        check((copy / name).read_bytes() == (FLEET / name).read_bytes(),
              f"the package's examples/{name} is not docs/fleet/{name}")
    ctx.examples = copy
    ctx.write_inventory(copy)


def install_again(example, ctx):
    """The same run again, from the installed examples: nothing changes, the
    package included."""
    shutil.copyfile(DEB, ctx.examples / DEB.name)
    before = snapshot(ctx.work)
    again = ctx.play(example, ctx.examples)
    check(again.status == 2, f"alpha still fails\n{again}")
    for host in ("alpha", "beta"):
        expect_recap(again, host, changed=0)
        check(again.result(host, "Install the cnfconv package")["status"] == "ok", again)
    expect_recap(again, "alpha", failed=1)
    expect_recap(again, "beta", failed=0)
    check(again.folders("alpha")[b"braxel/site 2.3"] == "already", again.folders("alpha"))
    check(snapshot(ctx.work) == before, "the second run changed a folder")


def undo(example, ctx):
    undone = ctx.play(example, ctx.examples)
    for host, names in UPGRADES.items():
        for name in names:
            check(undone.folders(host)[name] == "undone", f"{host} {name!r}: {undone.folders(host)}")
        check(undone.recap[host]["changed"] >= 1, f"{host}: undone folders are changes\n{undone}")
    check(undone.folders("alpha")[b"braxel/already"] == "skipped", undone.folders("alpha"))
    check(snapshot(ctx.work) == ctx.initial, "undo did not give every old record back")


def check_diff(example, ctx):
    before = snapshot(ctx.work)
    checked = ctx.play(example, ctx.examples)
    check(snapshot(ctx.work) == before, "--check changed a folder")
    for host, names in UPGRADES.items():
        told = checked.folders(host)
        for name in names:
            check(told[name] == "upgraded", f"{host} {name!r}: {told}")
        check(checked.result(host)["status"] == "changed", f"{host}: would change\n{checked}")
        check(checked.result(host, "Copy the cnfconv package to the host")["status"] == "skipped",
              "no package in this run")
    check("3 would be upgraded" in checked.out and "would fail" in checked.out, checked)
    check("has no --diff" not in checked.err,
          f"a warning of no --diff, which cnfupgrade has\n{checked}")
    prefix = {host: bytes(ctx.work / host) + b"/" for host in UPGRADES}
    for host, names in UPGRADES.items():
        shown = set()
        for folder in checked.result(host)["result"]["folders"]:
            if folder["action"] != "upgraded":
                continue
            name = base64.b64decode(folder["folder_base64"])[len(prefix[host]):]
            header = f"--- before: {folder['folder']}/BRAXEL.CNF (release {folder['release']})"
            check(header in checked.out, f"no diff of {folder['folder']}\n{checked}")
            # The folder's diff: from its header to the next one.
            diff = checked.out.split(header, 1)[1].split("--- before: ", 1)[0]
            check(f"\n{DROPPED[names[name]]}\n" in diff,
                  f"{folder['folder']}: {DROPPED[names[name]]!r} not shown\n{diff}")
            for change in folder["changes"]:
                sign = {"carried": " ", "dropped": "-"}.get(change["change"], "+")
                check(f"\n{sign}{change['text']}\n" in diff,
                      f"{change['text']!r} not shown as {sign!r}\n{diff}")
            shown.add(name)
        check(shown == set(names), f"{host}: diffs of {shown}, not {set(names)}")
    print("fleet: --diff: each change of each folder shown, the dropped bytes as the layouts say")


class HeldLocks:
    """Another user's shared lock on each of the folders (names below
    alpha's folder), as flock(1) takes it, for as long as the block lasts:
    cnfupgrade waits for each."""

    def __init__(self, ctx, names):
        self.ctx = ctx
        self.folders = [pathlib.Path(os.fsdecode(bytes(ctx.work / "alpha") + b"/" + name))
                        for name in names]
        self.holders = []

    def __enter__(self):
        try:
            for folder in self.folders:
                holder = subprocess.Popen(
                    ["flock", "-s", str(folder), "-c", "echo held; exec sleep 600"],
                    user=self.ctx.hosts.user, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    text=True, start_new_session=True)
                self.holders.append(holder)
                check(holder.stdout.readline() == "held\n", f"flock did not lock {folder}")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        for holder in self.holders:
            os.killpg(holder.pid, 9)
            holder.wait()
            holder.stdout.close()


def held_folders(example, ctx):
    """Folders another user holds locked: those the run gets to in time are
    skipped, and the host fails; where the waits outlast braxel_timeout,
    the run is stopped, and each folder told as it stands."""
    site = b"braxel/site 2.3"
    held = pathlib.Path(os.fsdecode(bytes(ctx.work / "alpha") + b"/" + site))
    # Four locked folders, each waited for a third of the limit in turn,
    # outlast it; the one not locked is upgraded meanwhile.
    with HeldLocks(ctx, [b"braxel/already", b"braxel/broken", b"braxel/not utf-8 \xff", site]):
        stopped = ctx.play(example, ctx.examples)
    result = stopped.result("alpha")["result"]
    check(result["timed_out"], f"alpha did not time out\n{stopped}")
    check(stopped.folders("alpha") == {
        site: "stopped", b"braxel/site\nnewline": "upgraded",
        b"braxel/not utf-8 \xff": "stopped", b"braxel/already": "already",
        b"braxel/broken": "failed", MISSING_ROOT: "unreachable"}, stopped.folders("alpha"))
    check(result["failures"][0] == f"cnfupgrade did not finish within {LIMIT} seconds and was "
          "stopped; a folder may be locked by another process", result["failures"])
    expect_recap(stopped, "alpha", failed=1, changed=1)
    expect_recap(stopped, "beta", failed=0, changed=1)
    check(not (held / "BRAXEL.OLD").exists(), "the held folder changed")
    left = [p for p in pathlib.Path("/proc").glob("[0-9]*/cmdline")
            if str(ctx.work).encode() in p.read_bytes() and b"cnfupgrade" in p.read_bytes()]
    check(not left, f"cnfupgrade still runs: {left}")
    # One locked folder is skipped once waited for, well within the limit.
    with HeldLocks(ctx, [site]):
        skipped = ctx.play(example, ctx.examples)
    result = skipped.result("alpha")["result"]
    check(not result["timed_out"], f"alpha timed out\n{skipped}")
    check(skipped.folders("alpha") == {
        site: "skipped", b"braxel/site\nnewline": "already",
        b"braxel/not utf-8 \xff": "upgraded", b"braxel/already": "already",
        b"braxel/broken": "failed", MISSING_ROOT: "unreachable"}, skipped.folders("alpha"))
    check(any(f.endswith("/braxel/site 2.3: skipped: locked by another process")
              for f in result["failures"]), result["failures"])
    expect_recap(skipped, "alpha", failed=1, changed=1)
    expect_recap(skipped, "beta", failed=0, changed=0)
    check(not (held / "BRAXEL.OLD").exists(), "the held folder changed")
    # The lock gone, the next run upgrades the folder, and nothing is lost.
    after = ctx.play(example, ctx.examples)
    check(after.folders("alpha")[site] == "upgraded", after.folders("alpha"))
    expect_recap(after, "beta", changed=0)
    for host, names in UPGRADES.items():
        expect_upgraded(ctx.work, host, names)


def module_doc(example, ctx):
    ran = subprocess.run(["bash", "-c", example], cwd=ctx.examples, env=ctx.env,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
                         check=False)
    check(ran.returncode == 0, ran.stderr)
    for option in ("roots", "accept_reasons", "accept_folders", "timeout", "undo", "program"):
        check(f"- {option}\n" in ran.stdout or f"= {option}\n" in ran.stdout,
              f"ansible-doc does not tell {option}")


def program_trouble(ctx):
    """A program that fails without naming a folder fails the host."""
    failing = ctx.play("ansible-playbook -i inventory.yml upgrade.yml -l beta "
                       "-e cnfupgrade=/bin/false", ctx.examples)
    told = failing.result("beta")
    check(told["status"] == "failed", f"beta did not fail\n{failing}")
    check(told["result"]["msg"].startswith("cnfupgrade ended with status 1"), told["result"])


CHECKS = {
    "install-and-upgrade": install_and_upgrade,
    "copy-examples": copy_examples,
    "undo": undo,
    "check-diff": check_diff,
    "upgrade": held_folders,
    "module-doc": module_doc,
}


def example_inventory():
    """The example inventory sets only variables the play reads, and gives
    each host its own roots."""
    ran = subprocess.run(["ansible-inventory", "-i", str(FLEET / "inventory.yml"), "--list"],
                         capture_output=True, text=True, check=True, timeout=120,
                         stdin=subprocess.DEVNULL)
    hostvars = json.loads(ran.stdout)["_meta"]["hostvars"]
    played = (FLEET / "upgrade.yml").read_text()
    read = set(re.findall(r"\{\{ \(?(\w+)", played))
    check({"braxel_roots", "braxel_timeout", "cnfupgrade"} <= read, read)
    check(len(hostvars) >= 2, hostvars)
    for host, variables in hostvars.items():
        unknown = {v for v in variables if not v.startswith("ansible_")} - read
        check(not unknown, f"{host}: the play reads no {unknown}")
        roots = variables.get("braxel_roots")
        check(roots and all(r.startswith("/") for r in roots), f"{host}: {roots}")


class Context:
    def __init__(self, work, hosts, env):
        self.work = work
        self.hosts = hosts
        self.env = env
        self.admin = work / "admin"
        self.results = work / "results.jsonl"
        self.examples = None
        self.initial = None

    def write_inventory(self, folder):
        variables = inventory_variables(self.work)
        inventory = json.loads(self.hosts.inventory(variables))
        inventory["all"]["vars"] = GROUP_VARIABLES
        (folder / "inventory.yml").write_text(json.dumps(inventory, indent=2) + "\n")

    def play(self, command, cwd):
        return play(command, cwd, self.env, self.results, self.work)


def main():
    if os.geteuid() != 0:
        print("fleet: skipped: the test starts sshd, makes a user and installs the package, "
              "which needs root")
        print("0 passed, 0 failed, 1 skipped")
        return 0
    marked, unmarked = markdown_blocks(
        FLEET / "README.md", lambda text: re.match(r"(ansible|cp |cd |sudo )", text) is not None)
    failures = unchecked_examples(marked, unmarked, CHECKS)
    if failures:
        print("\n".join(f"docs/fleet/README.md: {f}" for f in failures))
        print(f"0 passed, {len(failures)} failed")
        return 1
    example_inventory()
    print("fleet: the example inventory gives each host its roots, and only the play's variables")
    if package_version() is not None:
        print("fleet: cnfconv is installed here; removed, for the play to install the built one")
        remove_package()
    cache_was_there = CACHE.exists()
    work = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv-fleet."))
    work.chmod(0o755)
    passed = 0
    try:
        (work / "ssh").mkdir()
        lay_out(work)
        with SshHosts(work / "ssh", ["alpha", "beta"]) as hosts:
            env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": str(work / "admin"),
                   "LANG": "C.UTF-8", **hosts.environment(),
                   "ANSIBLE_CALLBACK_PLUGINS": str(HERE / "callback_plugins"),
                   "ANSIBLE_CALLBACKS_ENABLED": "record_results",
                   "CNFCONV_FLEET_RESULTS": str(work / "results.jsonl")}
            ctx = Context(work, hosts, env)
            ctx.admin.mkdir()
            ctx.initial = snapshot(work)
            runs = [("install-and-upgrade", "the package installed, the folders upgraded"),
                    ("copy-examples", "the examples copied from the package"),
                    ("install-and-upgrade", "run again, it changes nothing", install_again),
                    ("undo", "every old record back"),
                    ("check-diff", "nothing changed, the upgrades told"),
                    ("upgrade", f"locked folders: skipped once waited for, or where the waits "
                                f"outlast braxel_timeout={LIMIT} the run stopped and the others "
                                "told; the next run upgrades them"),
                    ("module-doc", "the module's options told")]
            for name, what, *test in runs:
                (test[0] if test else CHECKS[name])(marked[name], ctx)
                print(f"fleet: example {name}: {what}")
                passed += 1
            program_trouble(ctx)
            print("fleet: a cnfupgrade that fails naming no folder fails the host")
            passed += 1
    except (AssertionError, OSError, subprocess.SubprocessError) as failure:
        print(f"fleet: {failure}")
        print(f"{passed} passed, 1 failed")
        return 1
    finally:
        if package_version() is not None:
            remove_package()
        if not cache_was_there:
            shutil.rmtree(CACHE, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

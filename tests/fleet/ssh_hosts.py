#!/usr/bin/env python3
"""Hosts that Ansible reaches over real SSH, on this machine, for the
fleet tests.

One sshd of Debian's openssh-server, started as root on free ports of
127.0.0.1 (one port a host), with a host key, a configuration and a log
of its own in the work folder; an unprivileged user made for the test,
who may become root with sudo (no password), and logs in with a key made
for the test; the host key known beforehand, so the client checks it.
Everything is taken away again at the end: the SSH connections Ansible
keeps open, the sshd, the user's processes, the user and its sudo rule.

  with SshHosts(work, ["alpha", "beta"]) as hosts:
      inventory = hosts.inventory({"alpha": {...}, "beta": {...}})

Run alone, it starts the hosts, writes an inventory in YAML beside an
example folder of each host and waits until it is interrupted:

  sudo python3 tests/fleet/ssh_hosts.py
"""

import json
import os
import pathlib
import pwd
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import time

SSHD = "/usr/sbin/sshd"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60, **kwargs)


def processes_of(uid):
    """The ids of the processes whose real user is uid."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            status = (entry / "status").read_text()
        except OSError:
            continue
        for line in status.splitlines():
            if line.startswith("Uid:") and int(line.split()[1]) == uid:
                found.append(int(entry.name))
    return found


class SshHosts:
    """The hosts named, each an address and port of one sshd, for one user."""

    def __init__(self, work, names):
        self.work = pathlib.Path(work)
        self.names = list(names)
        self.user = "cnffleet" + secrets.token_hex(3)
        self.home = self.work / "home"
        self.ports = {}
        self.sshd = None
        self.made_user = False
        self.sudoers = pathlib.Path("/etc/sudoers.d") / self.user
        self.made_rule = False
        self.made_privsep = False
        self.control = self.work / "cp"

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.work.chmod(0o755)  # the user's home is inside, as are its keys
        self.home.mkdir()
        run("useradd", "--home-dir", str(self.home), "--no-create-home", "--user-group",
            "--shell", "/bin/sh", self.user)
        self.made_user = True
        # "*": no password to log in with, but not locked, which sshd refuses
        # even for a key.
        run("usermod", "--password", "*", self.user)
        rule = self.work / "sudoers"
        rule.write_text(f"{self.user} ALL=(ALL:ALL) NOPASSWD: ALL\n")
        run("visudo", "-c", "-q", "-f", str(rule))
        descriptor = os.open(self.sudoers, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o440)
        self.made_rule = True
        with os.fdopen(descriptor, "w") as installed:
            installed.write(rule.read_text())
        for key in ("host_key", "client_key"):
            run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", f"cnfconv fleet {key}",
                "-f", str(self.work / key))
        ssh = self.home / ".ssh"
        ssh.mkdir(mode=0o700)
        (ssh / "authorized_keys").write_text((self.work / "client_key.pub").read_text())
        account = pwd.getpwnam(self.user)
        for path in (self.home, ssh, ssh / "authorized_keys"):
            os.chown(path, account.pw_uid, account.pw_gid)
        (ssh / "authorized_keys").chmod(0o600)
        self.ports = {name: free_port() for name in self.names}
        config = self.work / "sshd_config"
        config.write_text("".join(f"Port {port}\n" for port in self.ports.values()) + f"""\
ListenAddress 127.0.0.1
HostKey {self.work / "host_key"}
PidFile {self.work / "sshd.pid"}
AuthorizedKeysFile .ssh/authorized_keys
AllowUsers {self.user}
PermitRootLogin no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp internal-sftp
LogLevel VERBOSE
""")
        host_key = (self.work / "host_key.pub").read_text().split()
        (self.work / "known_hosts").write_text("".join(
            f"[127.0.0.1]:{port} {host_key[0]} {host_key[1]}\n" for port in self.ports.values()))
        privsep = pathlib.Path("/run/sshd")
        if not privsep.exists():
            privsep.mkdir(mode=0o755)
            self.made_privsep = True
        run(SSHD, "-t", "-f", str(config))
        self.sshd = subprocess.Popen(
            [SSHD, "-D", "-f", str(config), "-E", str(self.work / "sshd.log")],
            stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        for port in self.ports.values():
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if self.sshd.poll() is not None or time.monotonic() > deadline:
                        raise RuntimeError("sshd did not start: " + self.log())
                    time.sleep(0.05)
        self.control.mkdir()

    def log(self):
        try:
            return (self.work / "sshd.log").read_text()
        except OSError:
            return ""

    def host_vars(self, name):
        """The connection of host name, as inventory variables."""
        return {
            "ansible_host": "127.0.0.1",
            "ansible_port": self.ports[name],
            "ansible_user": self.user,
            "ansible_ssh_private_key_file": str(self.work / "client_key"),
            "ansible_ssh_common_args": f"-o UserKnownHostsFile={self.work / 'known_hosts'} "
                                       "-o StrictHostKeyChecking=yes",
            "ansible_python_interpreter": "/usr/bin/python3",
        }

    def inventory(self, variables):
        """An inventory in YAML (written as JSON, which YAML reads) of every
        host, with variables[name] beside its connection."""
        hosts = {name: {**self.host_vars(name), **variables.get(name, {})} for name in self.names}
        return json.dumps({"all": {"hosts": hosts}}, indent=2) + "\n"

    def environment(self):
        """What ansible-playbook needs in its environment to reach the hosts
        and keep its files in the work folder."""
        return {
            "ANSIBLE_SSH_CONTROL_PATH_DIR": str(self.control),
            "ANSIBLE_LOCAL_TEMP": str(self.work / "ansible-tmp"),
            "ANSIBLE_HOME": str(self.work / "ansible-home"),
            "ANSIBLE_RETRY_FILES_ENABLED": "0",
            "ANSIBLE_NOCOLOR": "1",
        }

    def __exit__(self, *exc):
        # The connections Ansible keeps (ControlPersist) end with their master.
        if self.control.is_dir():
            for socket_path in self.control.iterdir():
                subprocess.run(["ssh", "-o", f"ControlPath={socket_path}", "-O", "exit", "host"],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                               check=False)
        if self.sshd is not None:
            self.sshd.terminate()
            try:
                self.sshd.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait()
        if self.made_user:
            uid = pwd.getpwnam(self.user).pw_uid
            for _ in range(50):
                left = processes_of(uid)
                if not left:
                    break
                for pid in left:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                time.sleep(0.1)
            subprocess.run(["userdel", self.user], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60, check=False)
        if self.made_rule:
            self.sudoers.unlink(missing_ok=True)
        if self.made_privsep:
            try:
                pathlib.Path("/run/sshd").rmdir()
            except OSError:
                pass
        return False


def main():
    if os.geteuid() != 0:
        sys.exit("ssh_hosts.py: run it as root: it starts sshd and makes a user")
    work = pathlib.Path(tempfile.mkdtemp(prefix="cnfconv-hosts."))
    work.chmod(0o755)
    (work / "hosts").mkdir()
    with SshHosts(work / "hosts", ["alpha", "beta"]) as hosts:
        roots = {}
        for name in hosts.names:
            root = work / name / "braxel"
            root.mkdir(parents=True)
            roots[name] = {"braxel_roots": [str(root)]}
        (work / "inventory.yml").write_text(hosts.inventory(roots))
        print(f"inventory: {work / 'inventory.yml'}")
        print("environment: " + " ".join(f"{k}={v}" for k, v in hosts.environment().items()))
        print("interrupt (Ctrl+C, or SIGTERM) to take the hosts away", flush=True)
        signal.signal(signal.SIGTERM, signal.default_int_handler)
        try:
            signal.pause()
        except KeyboardInterrupt:
            pass
    print(f"the hosts are gone; {work} stays")


if __name__ == "__main__":
    main()

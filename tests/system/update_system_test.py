#!/usr/bin/python3
"""Installing, updating and opening links with the real program, end to end, in a temporary home
under Xvfb on a private session bus, with every server on 127.0.0.1 (start it with
`xvfb-run -a dbus-run-session -- python3 update_system_test.py --build … --source … --program …
--next … --next-version … --shipped …`):
  - release A (the test build of this tree) is installed from its archive with scripts/install:
    the `tolvi` command, the desktop entry (valid, with the installed path), the icons and the
    tolviapp-io handler are in place; the installation's bin/tolvi is the shipped launcher, which
    starts the test build beside it (bin/tolvi-app);
  - a start-breathing link opened with xdg-open is handed by the launcher to the running program,
    which plays the prompt;
  - the updates section meets a test update server over HTTPS (a certificate authority of the
    test's own): a tampered archive, one signed with another key and an older version are each
    refused with their reason, and installation A starts again after each; a correctly signed
    older archive announced as the new release, and a new release that does not fit on a nearly
    full disk (a small tmpfs under the installation, when the test may mount one), are refused
    too, each tried again from the section's "Try again";
  - release B (the same tree with a later version) is found; its download, stalled halfway by the
    server, is cancelled from the section and asked for again; it is downloaded with progress
    shown, installed over the folder (the updater's `--version` check runs B's launcher, which
    starts B's program), and the installed command then starts B, whose "Launch at login" writes a
    login entry that starts the launcher;
  - with nothing running, `gio open` on a link starts the installed command, which becomes the
    program beside it with the link as its argument, and the program plays it;
  - scripts/install --uninstall removes the installation and keeps the user's data;
  - scripts/install takes a needed package as installed in every state dpkg has its files in
    (held, being configured, triggers to run), and names it as missing in the others.

Standard library only, plus minisign, openssl, xdg-utils, desktop-file-utils and GLib's gio."""
import argparse
import base64
import hashlib
import http.server
import json
import os
import platform
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, fail, parse_paths, private_env, start, wait_for, wait_program_gone  # noqa: E402
from program_system_test import (  # noqa: E402
    DATA_DIR, LINK, PAGE_STATE, PROMPT, SESSION_STATE, SETTINGS, Control, breathing_in, mounted)

HERE = os.path.dirname(os.path.abspath(__file__))
APP_ID = "io.tolviapp.breathe.app"
PROGRAM = "tolvi-app"  # what the launcher, bin/tolvi, starts when no running program takes a launch
TARGET = "linux-" + platform.machine()
OLDER = "0.9.0"
UPDATES = """(() => {
  const section = document.querySelector('[data-testid="updates-section"]');
  if (!section) return null;
  const percent = section.querySelector('[data-testid="download-percent"]');
  return {text: section.innerText.replace(/\\s+/g, " ").trim(),
          buttons: Array.from(section.querySelectorAll("button"), (b) => b.innerText.trim()),
          percent: percent ? percent.innerText : null};
})()"""
SIDEBAR_VERSION = """Array.from(document.querySelectorAll('nav[aria-label="Settings sections"] span.font-mono'),
                   (e) => e.textContent)"""


def click(label, within="document", buttons="button"):
    return f"""(() => {{
  const button = Array.from({within}.querySelectorAll({json.dumps(buttons)}))
    .find((b) => b.textContent.trim().startsWith({json.dumps(label)}));
  if (!button) return false;
  button.click();
  return true;
}})()"""


def run(command, what, env=None, **kwargs):
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=TIMEOUT, **kwargs)
    if result.returncode != 0:
        fail(f"{what}: {' '.join(command)} ended with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def folder_size(path):
    total = 0
    for root, _, files in os.walk(path):
        for name in files:
            total += os.lstat(os.path.join(root, name)).st_size
    return total


class Releases:
    """The test's two releases, each made once: the installation folder as `cmake --install` lays
    it out (its launcher, bin/tolvi, as shipped), with the test build (stripped, as a release is) as
    the program the launcher starts, packed like the release archive; the test's signing keys and
    its certificate authority."""

    def __init__(self, work, options):
        self.work = work
        self.options = options
        started = time.monotonic()
        self.a = self.archive(options.version, options.program)
        self.b = self.archive(options.next_version, options.next)
        print(f"(both archives made in {time.monotonic() - started:.1f}s)", flush=True)
        self.key = self.signing_key("trusted")
        self.other_key = self.signing_key("other")
        with open(self.key + ".pub", "rb") as f:
            self.pubkey = base64.b64encode(f.read()).decode()
        self.b_signature = self.sign(self.b["archive"], self.key)
        self.b_other_signature = self.sign(self.b["archive"], self.other_key)
        self.a_signature = self.sign(self.a["archive"], self.key)
        with open(self.a["archive"], "rb") as f:
            self.a_bytes = f.read()
        with open(self.b["archive"], "rb") as f:
            self.b_bytes = f.read()
        tampered = bytearray(self.b_bytes)
        tampered[len(tampered) // 2] ^= 0x55
        self.tampered_bytes = bytes(tampered)
        self.ca, self.server_cert, self.server_key = self.authority()

    def archive(self, version, program):
        tree = os.path.join(self.work, f"tree-{version}")
        run(["cmake", "--install", self.options.build, "--component", "program", "--prefix", tree],
            f"the installation folder of {version}")
        executable = os.path.join(tree, "bin", PROGRAM)
        run(["objcopy", "--strip-debug", program, executable], f"the program of {version}")
        # Both trees come from one build folder: the marker names the version each release is.
        with open(os.path.join(tree, ".tolvi-install"), "w") as f:
            f.write(f"{version}\n")
        archive = os.path.join(self.work, f"tolvi-{version}-{TARGET}.tar.gz")
        with tarfile.open(archive, "w:gz", compresslevel=6) as packed:
            for entry in sorted(os.listdir(tree)):
                packed.add(os.path.join(tree, entry), arcname=entry)
        return {"version": version, "tree": tree, "archive": archive, "program": digest(executable)}

    def signing_key(self, name):
        path = os.path.join(self.work, f"{name}.key")
        run(["minisign", "-G", "-W", "-p", path + ".pub", "-s", path], f"the {name} signing key")
        return path

    def sign(self, archive, key):
        signature = f"{archive}.{os.path.basename(key)}.minisig"
        run(["minisign", "-S", "-s", key, "-m", archive, "-x", signature, "-t", os.path.basename(archive)],
            f"signing {archive}")
        return signature

    def manifest(self, version, url, signature):
        return run([os.path.join(self.options.source, "scripts", "release-manifest"), "--version", version,
                    "--target", TARGET, "--url", url, "--signature", signature, "--notes", "Test release"],
                   "the release description").stdout.encode()

    def authority(self):
        ca_key, ca = (os.path.join(self.work, name) for name in ("ca.key", "ca.pem"))
        key, request, cert = (os.path.join(self.work, name) for name in ("server.key", "server.csr", "server.pem"))
        extensions = os.path.join(self.work, "server.ext")
        with open(extensions, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Tolvi test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"],
            "the test's certificate authority")
        run(["openssl", "req", *ec, "-keyout", key, "-out", request, "-subj", "/CN=127.0.0.1"], "the server's key")
        run(["openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
             "-days", "2", "-extfile", extensions], "the server's certificate")
        return ca, cert, key


class UpdateServer:
    """HTTPS on 127.0.0.1: the files the test puts up, each request noted. A held file sends its
    first half, then waits until the test lets it go on, so the download's progress can be seen."""

    def __init__(self, cert, key):
        self.files = {}
        self.requests = []
        self.held = None
        self.half_sent = threading.Event()
        self.go_on = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = server.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/json" if self.path.endswith(".json") else
                                 "application/gzip")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.path == server.held:
                    self.wfile.write(body[: len(body) // 2])
                    self.wfile.flush()
                    server.half_sent.set()
                    server.go_on.wait(TIMEOUT)
                    body = body[len(body) // 2 :]
                try:
                    self.wfile.write(body)
                except OSError:
                    pass  # a download the program cancelled has gone

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.base = f"https://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def offer(self, description, archives):
        self.files = {"/latest.json": description, **archives}
        self.requests = []

    def stop(self):
        self.go_on.set()
        self.httpd.shutdown()


class Installed:
    """The program as the user starts it: the installed `tolvi` command, in the test's home."""

    def __init__(self, home, env):
        self.home = home
        self.env = env
        self.prefix = os.path.join(home, ".local", "lib", "tolvi")
        self.command = os.path.join(home, ".local", "bin", "tolvi")
        self.process = self.lines = self.control = None

    def start(self, version):
        started = time.monotonic()
        self.process, self.lines = start([self.command], f"installed tolvi ({version} expected)", self.env,
                                         stdin=subprocess.DEVNULL, cwd=self.home)
        self.lines.expect(rf"Tolvi {version.replace('.', '[.]')} starting")
        self.control = Control(os.path.join(self.env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), self.process)
        wait_for("the settings page to mount", lambda: mounted(self.control.page("settings", PAGE_STATE)))
        print(f"ok: the installed command starts {version} ({time.monotonic() - started:.1f}s to its pages)",
              flush=True)

    def stop(self):
        if self.control:
            self.control.close()
            self.control = None
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        wait_program_gone(self.env["XDG_RUNTIME_DIR"])

    def open_updates(self):
        control = self.control
        control.must("show", "settings")
        wait_for("the settings window to show", lambda: control.visible("settings"))
        wait_for("the Updates entry to be clicked", lambda: control.page("settings", click("Updates")))
        return wait_for("the updates section to show", lambda: control.page("settings", UPDATES))

    def updates(self):
        return self.control.page("settings", UPDATES)

    def press(self, label):
        section = 'document.querySelector(\'[data-testid="updates-section"]\')'
        if not self.control.page("settings", click(label, section)):
            fail(f"the updates section has no button {label!r} ({self.updates()})")

    def wait_text(self, text, timeout=TIMEOUT):
        return wait_for(f"the updates section to read {text!r}",
                        lambda: (lambda s: s if s and text in s["text"] else None)(self.updates()), timeout=timeout)


def check_installation(installed, releases, env):
    prefix, command = installed.prefix, installed.command
    check(os.path.isfile(os.path.join(prefix, ".tolvi-install")), "the installation folder holds the marker")
    check(digest(os.path.join(prefix, "bin", PROGRAM)) == releases.a["program"], "it holds release A's program")
    check(os.path.realpath(command) == os.path.join(prefix, "bin", "tolvi"),
          f"the tolvi command leads to the installed program ({os.path.realpath(command)})")
    entry = os.path.join(installed.home, ".local", "share", "applications", f"{APP_ID}.desktop")
    with open(entry) as f:
        lines = f.read().splitlines()
    execs = [line for line in lines if line.startswith("Exec=")]
    check(execs == [f"Exec={prefix}/bin/tolvi %u"], f"the desktop entry starts the installed path ({execs})")
    check("MimeType=x-scheme-handler/tolviapp-io;" in lines, "and declares the tolviapp-io links")
    validated = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=TIMEOUT)
    check(validated.returncode == 0 and not validated.stdout.strip(),
          f"desktop-file-validate finds nothing in the installed entry ({validated.stdout.strip()})")
    icons = sorted(size for size in os.listdir(os.path.join(installed.home, ".local", "share", "icons", "hicolor"))
                   if os.path.isfile(os.path.join(installed.home, ".local", "share", "icons", "hicolor", size, "apps",
                                                  f"{APP_ID}.png")))
    check(icons == ["128x128", "256x256", "32x32"], f"the bundle icons are in the hicolor theme ({icons})")
    handler = run(["xdg-mime", "query", "default", "x-scheme-handler/tolviapp-io"], "the link handler", env=env)
    check(handler.stdout.strip() == f"{APP_ID}.desktop", f"tolviapp-io links go to the entry ({handler.stdout.strip()})")


def check_foreign_folder_refused(work, options, installer, archive, env):
    """Neither way of installing writes into a folder that is not the program's own, as the
    updater would later replace it whole."""
    foreign = os.path.join(work, "shared-prefix")
    os.makedirs(os.path.join(foreign, "bin"))
    with open(os.path.join(foreign, "bin", "other"), "w") as f:
        f.write("someone else's\n")
    for name, command in (("cmake --install", ["cmake", "--install", options.build, "--component", "program",
                                               "--prefix", foreign]),
                          ("scripts/install", [installer, "--prefix", foreign, archive])):
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
        check(result.returncode != 0 and os.listdir(foreign) == ["bin"] and os.listdir(os.path.join(foreign, "bin"))
              == ["other"], f"{name} refuses a folder that holds other files ({result.stderr.strip().splitlines()[-1:]})")


def check_package_states(work, installer, archive):
    """scripts/install asks dpkg for each package the program needs: one held, being configured or
    whose triggers are still to run (as happens while another package is being installed) is
    there; one removed with its configuration kept, never installed or half unpacked is named as
    missing."""
    fake = os.path.join(work, "dpkg-states")
    os.makedirs(fake)
    with open(os.path.join(fake, "dpkg-query"), "w") as f:
        f.write('#!/bin/sh\n[ "$3" = "$STATE_OF" ] && echo "$STATE" || echo "install ok installed"\n')
    os.chmod(os.path.join(fake, "dpkg-query"), 0o755)
    cases = (("hold ok installed", True), ("install ok triggers-pending", True),
             ("install ok triggers-awaited", True), ("install ok half-configured", True),
             ("install ok unpacked", True), ("deinstall ok config-files", False),
             ("unknown ok not-installed", False), ("install reinstreq half-installed", False))
    for state, accepted in cases:
        home = tempfile.mkdtemp(prefix="home-", dir=work)
        env = dict(private_env(home), PATH=fake + os.pathsep + os.environ["PATH"], STATE_OF="desktop-file-utils",
                   STATE=state)
        result = subprocess.run([installer, archive], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=TIMEOUT)
        named = "not installed: desktop-file-utils\n" in result.stderr
        check(result.returncode == 0 if accepted else result.returncode == 1 and named,
              f"desktop-file-utils \"{state}\": {'installed' if accepted else 'named as missing'} "
              f"({result.returncode}: {result.stderr.strip().splitlines()[-1:]})")
        shutil.rmtree(home)


def check_login_entry_written_again(installer, releases, installed, env):
    """With "Launch at login" on, installing writes the login entry for this installation, where
    an uninstall removed it and where another program's entry stands in its place."""
    settings_file = os.path.join(installed.home, DATA_DIR, "settings.json")
    with open(settings_file) as f:
        settings = json.load(f)
    with open(settings_file, "w") as f:
        json.dump(dict(settings, launch_at_login=True), f, indent=2)
    entry = os.path.join(installed.home, ".config", "autostart", f"{APP_ID}.desktop")
    check(not os.path.exists(entry), "the uninstall removed the login entry")
    for case in ("missing", "naming another program"):
        if case != "missing":
            with open(entry, "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Tolvi\nExec=/opt/elsewhere/tolvi\n")
        run([installer, releases.a["archive"]], f"installing with the login entry {case}", env=env)
        with open(entry) as f:
            execs = [line for line in f.read().splitlines() if line.startswith("Exec=")]
        check(execs == [f"Exec={installed.prefix}/bin/tolvi"],
              f"with launch at login on and the login entry {case}, installing writes it for this installation ({execs})")
    run([installer, "--uninstall"], "removing the installation again", env=env)


def check_login_entry_names_launcher(installed):
    """"Launch at login" switched on in the running program (bin/tolvi-app) writes a login entry that
    starts the command people start, the launcher, as entries written before it did."""
    entry = os.path.join(installed.home, ".config", "autostart", f"{APP_ID}.desktop")
    installed.control.page("settings", """window.__TOLVI__.invoke("load_settings").then((settings) =>
      window.__TOLVI__.invoke("save_settings", {newSettings: {...settings, launch_at_login: true}})), null""")
    wait_for("the login entry", lambda: os.path.isfile(entry), interval=0.2)
    with open(entry) as f:
        execs = [line for line in f.read().splitlines() if line.startswith("Exec=")]
    check(execs == [f"Exec={installed.prefix}/bin/tolvi"], f"the program's login entry starts the launcher ({execs})")


def prompt_plays(control):
    wait_for("the prompt window to show", lambda: control.visible(PROMPT))
    state = wait_for("the prompt to breathe in", lambda: breathing_in(control.page(PROMPT, SESSION_STATE)))
    return state["views"] == [PROMPT]


def refused(installed, releases, server, case, description, archive, reason):
    """One update that must not be installed: the section shows the failure with "Try again", the
    program's log the reason, and the folder still holds release A. After an earlier refusal the
    section's "Try again" starts the check."""
    server.offer(releases.manifest(releases.b["version"], server.base + "/b.tar.gz", description), {"/b.tar.gz": archive})
    shown = installed.open_updates()
    if "Try again" in shown["buttons"]:
        installed.press("Try again")
    else:
        installed.wait_text("You're up to date.")
        installed.press("Check for update")
    installed.wait_text(f"Version {releases.b['version']} is available.")
    installed.press("Download update")
    installed.wait_text("is ready to install.")
    installed.press("Install update")
    shown = installed.wait_text("An error occurred")
    installed.lines.expect(rf"update {releases.b['version']} not installed: .*{reason}")
    check(shown["buttons"] == ["Try again"], f"{case}: refused, the section shows the error and Try again ({shown['text']})")
    check(digest(os.path.join(installed.prefix, "bin", PROGRAM)) == releases.a["program"],
          f"{case}: the installation still holds release A")


class SmallDisk:
    """A tmpfs under the installation's parent folder, so that the disk can be made nearly full;
    made and removed by the test. Needs root; elsewhere the full-disk case is left out."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1g,mode=0755", "tolvi-test", folder],
                                capture_output=True, text=True, timeout=TIMEOUT)
        self.mounted = result.returncode == 0
        if not self.mounted:
            print(f"(no tmpfs for the full-disk case: {result.stderr.strip()})", flush=True)

    def resize(self, size):
        run(["mount", "-o", f"remount,size={size}", self.folder], "resizing the test's tmpfs")

    def leave_free(self, free):
        stat = os.statvfs(self.folder)
        self.resize((stat.f_blocks - stat.f_bfree) * stat.f_frsize + free)

    def remove(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.folder], timeout=TIMEOUT)
            self.mounted = False


def check_update_loop(installed, releases, server):
    """Release B installed through the updates section; the times of each step."""
    b = releases.b
    server.offer(releases.manifest(b["version"], server.base + "/b.tar.gz", releases.b_signature),
                 {"/b.tar.gz": releases.b_bytes})
    server.held = "/b.tar.gz"
    installed.open_updates()
    installed.wait_text("You're up to date.")
    times = {}
    started = time.monotonic()
    installed.press("Check for update")
    installed.wait_text(f"Version {b['version']} is available.")
    times["check"] = time.monotonic() - started

    def halfway():
        if not server.half_sent.wait(TIMEOUT):
            fail("the archive was never asked for")
        return wait_for("the section to show the download's progress",
                        lambda: (lambda s: s if s and s["percent"] and 0 < int(s["percent"].rstrip("%")) < 100 else None)(
                            installed.updates()))

    # A server that stops halfway: the download is cancelled from the section and asked for again.
    installed.press("Download update")
    stalled = halfway()
    check(stalled["buttons"] == ["Cancel download"], f"a stalled download can be cancelled ({stalled['text']})")
    installed.press("Cancel download")
    shown = installed.wait_text(f"Version {b['version']} is available.")
    check(shown["buttons"] == ["Download update"], f"cancelled, the release can be downloaded again ({shown['text']})")
    installed.lines.expect(r"update download failed: .*cancelled")
    server.go_on.set()
    server.half_sent.clear()
    server.go_on.clear()

    started = time.monotonic()
    installed.press("Download update")
    midway = halfway()
    check("Downloading…" in midway["text"], f"halfway the section shows the download's progress ({midway['text']})")
    server.go_on.set()
    installed.wait_text(f"Version {b['version']} is ready to install.")
    times["download"] = time.monotonic() - started

    started = time.monotonic()
    installed.press("Install update")
    installed.wait_text("Update installed. Relaunch to apply.")
    times["install"] = time.monotonic() - started
    installed.lines.expect(rf"installed version {b['version']} into {installed.prefix}")
    check(digest(os.path.join(installed.prefix, "bin", PROGRAM)) == b["program"],
          "the installation folder now holds release B's program")
    with open(os.path.join(installed.prefix, ".tolvi-install")) as f:
        check(f.read().strip() == b["version"], "its marker came with the archive")
    left = [name for name in os.listdir(os.path.dirname(installed.prefix)) if name != "tolvi"]
    check(left == [], f"no scratch folder is left beside it ({left})")
    return times


def peer_pid(control):
    """The process at the other end of the control channel: the program that a desktop started."""
    credentials = control.socket.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    return struct.unpack("3i", credentials)[0]


def check_link_starts_program(installed, version):
    """With nothing running, the desktop's opener starts the installed program for a link."""
    # The program it starts inherits its output, so that goes to a file, not to a pipe that would
    # stay open as long as the program runs.
    with open(os.path.join(installed.home, "gio-open.log"), "w+") as log:
        opened = subprocess.run(["gio", "open", LINK], env=installed.env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=log, timeout=TIMEOUT, cwd=installed.home)
        log.seek(0)
        check(opened.returncode == 0, f"gio open hands the link to the desktop ({log.read().strip()})")

    class NotOurs:
        """The program was started by the desktop, so there is no child of the test's to watch."""

        def poll(self):
            return None

    control = Control(os.path.join(installed.env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), NotOurs())
    pid = peer_pid(control)
    try:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except FileNotFoundError:
            with open(os.path.join(installed.home, "gio-open.log")) as log:
                fail(f"the program the link started ended at once; it said: {log.read().strip()}")
        check(os.path.realpath(argv[0].decode()) == os.path.join(installed.prefix, "bin", "tolvi"),
              f"the link started the installed command ({argv[0].decode()})")
        started = os.readlink(f"/proc/{pid}/exe")
        check(started == os.path.join(installed.prefix, "bin", PROGRAM),
              f"which became the program beside it, with the same arguments ({started})")
        check(prompt_plays(control), "and its prompt plays the link's pattern")
        # The settings view is drawn when its window is first shown.
        control.must("show", "settings")
        wait_for("the settings window to show", lambda: control.visible("settings"))
        wait_for("the sidebar to show the version", lambda: version in control.page("settings", SIDEBAR_VERSION),
                 ok=f"the program the link started is release {version}")
    finally:
        control.close()
        if os.path.exists(f"/proc/{pid}"):
            os.kill(pid, signal.SIGTERM)
        wait_for("the program the link started to end", lambda: not os.path.exists(f"/proc/{pid}"), interval=0.2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True, help="release A's version")
    parser.add_argument("--next-version", required=True, help="release B's version")
    options = parse_paths(parser, build="the build folder, for cmake --install", source="the project's folder, for scripts/",
                          program="the test build of the program (release A)",
                          next="the test build with the later version (release B)")

    work = tempfile.mkdtemp(prefix="tolvi-update-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    loop_started = time.monotonic()
    releases = Releases(work, options)
    server = UpdateServer(releases.server_cert, releases.server_key)
    env = private_env(home)
    env.update(TOLVI_TEST_UPDATE_ENDPOINT=server.base + "/latest.json", TOLVI_TEST_UPDATE_PUBKEY=releases.pubkey,
               TOLVI_TEST_UPDATE_CA=releases.ca)
    installer = os.path.join(options.source, "scripts", "install")
    watcher = None
    installed = Installed(home, env)
    disk = None
    try:
        check_foreign_folder_refused(work, options, installer, releases.a["archive"], env)
        check_package_states(work, installer, releases.a["archive"])
        disk = SmallDisk(os.path.dirname(installed.prefix))
        run([installer, releases.a["archive"]], "installing release A", env=env)
        check_installation(installed, releases, env)
        version = run([installed.command, "--version"], "the installed command's --version", env=env, cwd=home)
        check(version.stdout == f"tolvi {options.version}\n",
              f"tolvi --version prints the version and starts nothing more ({version.stdout.strip()})")
        figures = {"archive": os.path.getsize(releases.a["archive"]), "installed": folder_size(installed.prefix)}
        print(f"(release archive {figures['archive'] / 1e6:.1f} MB, installed {figures['installed'] / 1e6:.1f} MB)",
              flush=True)
        os.makedirs(os.path.join(home, DATA_DIR), exist_ok=True)
        with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
            json.dump(SETTINGS, f)

        watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
        watcher_lines.expect(r"^watcher: ready")

        a, b = options.version, options.next_version
        installed.start(a)
        opened = subprocess.run(["xdg-open", LINK], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT, cwd=home)
        check(opened.returncode == 0, f"xdg-open hands the link over ({opened.stdout}{opened.stderr})")
        check(prompt_plays(installed.control), "the running program plays the link's prompt")
        refused(installed, releases, server, "a tampered archive", releases.b_signature, releases.tampered_bytes,
                "the package signature does not match its contents")
        installed.stop()

        installed.start(a)
        refused(installed, releases, server, "an archive signed with another key", releases.b_other_signature,
                releases.b_bytes, "signed with key [0-9A-F]+, not with the trusted key")
        refused(installed, releases, server, "release A's archive announced as release B", releases.a_signature,
                releases.a_bytes, f"the package holds version {a.replace('.', '[.]')}, not the announced")
        if disk.mounted:
            # Less room than release B takes unpacked, as on a disk that is nearly full.
            disk.leave_free(figures["installed"] // 2)
            refused(installed, releases, server, "release B on a nearly full disk", releases.b_signature,
                    releases.b_bytes, "not enough free space in")
            check(sorted(os.listdir(disk.folder)) == ["tolvi"], "no scratch folder is left on the full disk")
            disk.resize("1g")
        installed.stop()

        installed.start(a)
        server.offer(releases.manifest(OLDER, server.base + "/b.tar.gz", releases.b_signature),
                     {"/b.tar.gz": releases.b_bytes})
        installed.open_updates()
        installed.wait_text("You're up to date.")
        installed.press("Check for update")
        wait_for("the release description to be fetched", lambda: "/latest.json" in server.requests)
        shown = installed.wait_text("You're up to date.")
        check("/b.tar.gz" not in server.requests and shown["buttons"] == ["Check for update"],
              f"an older version is not offered ({shown['text']})")
        installed.stop()

        installed.start(a)
        times = check_update_loop(installed, releases, server)
        installed.stop()

        installed.start(b)
        check_login_entry_names_launcher(installed)
        installed.stop()
        check_link_starts_program(installed, b)

        run([installer, "--uninstall"], "removing the installation", env=env)
        check(not os.path.exists(installed.prefix) and not os.path.lexists(installed.command),
              "uninstalling removes the folder and the command")
        check(not os.path.exists(os.path.join(home, ".local", "share", "applications", f"{APP_ID}.desktop")),
              "and the desktop entry")
        kept = sorted(os.listdir(os.path.join(home, DATA_DIR)))
        check("settings.json" in kept and "tolvi.db" in kept, f"and keeps the settings and sessions ({kept})")
        check_login_entry_written_again(installer, releases, installed, env)
        times["whole test"] = time.monotonic() - loop_started
        print("(update loop: " + ", ".join(f"{step} {seconds:.2f}s" for step, seconds in times.items()) + ")",
              flush=True)
    finally:
        installed.stop()
        server.stop()
        if disk:
            disk.remove()
        if watcher and watcher.poll() is None:
            watcher.terminate()
            watcher.wait(timeout=10)
    shutil.rmtree(work, ignore_errors=True)
    print("the program installs, updates itself and opens its links", flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A release as scripts/release makes it, installed as a user installs it (start it with
`python3 release_system_test.py --source … --build … --version … --check …`):
  - scripts/release, with a signing key made for the test, packs the build folder: the archive,
    its signature and latest.json under their documented names, beside the Debian package;
  - latest.json announces the release's version, the archive's URL under the given base and the
    signature file's text; the archive holds the installation folder at its root, with the
    launcher (bin/tolvi) and the program it starts (bin/tolvi-app);
  - scripts/install installs the archive in a temporary home, and the installed `tolvi --version`
    prints the release's version;
  - the updater's own checks (release_check) accept the release: they read latest.json, verify
    the archive against its signature with the test's key, and switch an installation that an
    older release left to the archive's tree;
  - scripts/install --uninstall takes out of mimeapps.list what the install put in, and only that,
    with the user's own lines there before and with no file at all.

It packs the build folder it is given (the test command's debug build: an optimised build from
nothing would take longer than every other test) into <build>/package/, and removes that again.
Standard library only, plus minisign and xdg-utils."""
import argparse
import base64
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, fail, parse_paths, private_env  # noqa: E402

APP_ID = "io.tolviapp.breathe.app"
TARGET = "linux-" + platform.machine()
URL_BASE = "https://updates.tolvi.test/app/updates/"
NOTES = "What changed: a test release"
OLDER = "0.9.0"
RELEASE_TIMEOUT = 600
HANDLER = f"x-scheme-handler/tolviapp-io={APP_ID}.desktop"
# What mimeapps.list holds before the install; after the uninstall it holds that again.
MIMEAPPS = [
    ("no file", None),
    ("the user's defaults and associations",
     "[Default Applications]\ntext/html=firefox-esr.desktop\nx-scheme-handler/mailto=thunderbird.desktop\n\n"
     "[Added Associations]\ntext/html=firefox-esr.desktop;chromium.desktop;\n"),
    ("no [Default Applications] group", "# the user's own\n[Added Associations]\nimage/png=org.gnome.eog.desktop;\n"),
    ("blank lines at the end", "[Removed Associations]\ntext/plain=vim.desktop;\n\n\n"),
]


def run(command, what, env=None, timeout=TIMEOUT, **kwargs):
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=timeout, **kwargs)
    if result.returncode != 0:
        fail(f"{what}: {' '.join(command)} ended with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def make_release(options, work):
    """scripts/release on the build folder with a key of the test's (no password): the files it
    names, and the public key as the program holds it."""
    key = os.path.join(work, "release.key")
    run(["minisign", "-G", "-W", "-p", key + ".pub", "-s", key], "the test's signing key")
    started = time.monotonic()
    said = run([os.path.join(options.source, "scripts", "release"), "--build", options.build, "--key", key,
                "--url-base", URL_BASE, "--notes", NOTES], "scripts/release", timeout=RELEASE_TIMEOUT)
    print(f"(scripts/release took {time.monotonic() - started:.1f}s)", flush=True)
    package = os.path.join(options.build, "package")
    name = f"tolvi-{options.version}-{TARGET}.tar.gz"
    release = {"archive": os.path.join(package, name), "signature": os.path.join(package, name + ".minisig"),
               "description": os.path.join(package, "latest.json"),
               "deb": os.path.join(package, f"tolvi_{options.version}_amd64.deb")}
    missing = [path for path in release.values() if not os.path.isfile(path)]
    check(not missing, f"scripts/release makes {name}, its .minisig and latest.json beside the .deb "
          f"({missing} missing; it said: {said.strip().splitlines()[-1:]})")
    with open(key + ".pub", "rb") as f:
        release["pubkey"] = base64.b64encode(f.read()).decode()
    release["key"] = key
    return release


def check_release(release, options):
    name = os.path.basename(release["archive"])
    with open(release["description"]) as f:
        description = json.load(f)
    with open(release["signature"], "rb") as f:
        signature = base64.b64encode(f.read()).decode()
    check(description["version"] == options.version and description["notes"] == NOTES
          and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", description["pub_date"]),
          f"latest.json announces the version with its notes and date ({description['version']}, "
          f"{description['pub_date']})")
    check(description["platforms"] == {TARGET: {"url": URL_BASE + name, "signature": signature}},
          f"and the archive at its URL with the signature file's text ({list(description['platforms'])})")
    verified = subprocess.run(["minisign", "-V", "-p", release["key"] + ".pub", "-m", release["archive"]],
                              capture_output=True, text=True, timeout=TIMEOUT)
    check(verified.returncode == 0 and f"tolvi {options.version} {TARGET}" in verified.stdout,
          f"minisign verifies the signature and its trusted comment ({verified.stdout.strip().splitlines()[-1:]})")
    with tarfile.open(release["archive"]) as packed:
        entries = packed.getnames()
        marker = packed.extractfile(".tolvi-install").read().decode() if ".tolvi-install" in entries else None
    top = sorted({entry.split("/")[0] for entry in entries})
    programs = sorted(entry for entry in entries if entry.startswith("bin/"))
    check(top == [".tolvi-install", "bin", "share"] and programs == ["bin/tolvi", "bin/tolvi-app"]
          and marker == f"{options.version}\n",
          f"the archive holds the installation folder at its root, the launcher and the program in bin/, its marker "
          f"naming the version ({top}, {programs})")


def installed_version(home, env):
    return run([os.path.join(home, ".local", "bin", "tolvi"), "--version"], "the installed tolvi --version", env=env,
               cwd=home)


def check_update_accepted(release, options, home, env):
    """The updater's checks, on an installation that an older release of scripts/install left."""
    prefix = os.path.join(home, ".local", "lib", "tolvi")
    with open(os.path.join(prefix, ".tolvi-install"), "w") as f:
        f.write(f"{OLDER}\n")
    said = run([options.check, release["description"], release["archive"], release["pubkey"], prefix, OLDER],
               "the updater's checks of the release")
    check(said.splitlines() == [f"update {options.version} from {URL_BASE}{os.path.basename(release['archive'])}",
                                "installed"],
          f"the updater reads latest.json, verifies the archive's signature and installs it ({said.strip()})")
    with open(os.path.join(prefix, ".tolvi-install")) as f:
        check(f.read() == f"{options.version}\n", "the installation now holds the release's tree")
    check(installed_version(home, env) == f"tolvi {options.version}\n", "whose program still starts")
    left = [name for name in os.listdir(os.path.dirname(prefix)) if name != "tolvi"]
    check(left == [], f"no scratch folder is left beside it ({left})")


def check_install_and_uninstall(release, options, home, case, before, first):
    os.makedirs(home)
    env = private_env(home)
    # Nothing of the caller's desktop: xdg-mime asks the session's bus and display which desktop runs.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    mimeapps = os.path.join(home, ".config", "mimeapps.list")
    if before is not None:
        os.makedirs(os.path.dirname(mimeapps))
        with open(mimeapps, "w") as f:
            f.write(before)
    installer = os.path.join(options.source, "scripts", "install")
    run([installer, release["archive"]], f"installing the release ({case})", env=env)
    with open(mimeapps) as f:
        check(HANDLER in f.read().splitlines(), f"{case}: installing makes the program the tolviapp-io handler")
    if first:
        version = installed_version(home, env)
        check(version == f"tolvi {options.version}\n", f"the installed tolvi --version prints it ({version.strip()})")
        check_update_accepted(release, options, home, env)
    run([installer, "--uninstall"], f"removing the installation ({case})", env=env)
    check(not os.path.exists(os.path.join(home, ".local", "lib", "tolvi")), f"{case}: uninstalling removes the folder")
    if before is None:
        check(not os.path.exists(mimeapps), f"{case}: uninstalling removes the mimeapps.list the install made")
    else:
        with open(mimeapps) as f:
            after = f.read()
        check(after == before, f"{case}: uninstalling leaves mimeapps.list as it was ({after!r})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True, help="the project's version")
    options = parse_paths(parser, source="the project's folder, for scripts/",
                          build="the configured build folder scripts/release packs",
                          check="the updater's checks of a release (release_check)")

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="tolvi-release-")
    try:
        release = make_release(options, work)
        check_release(release, options)
        for index, (case, before) in enumerate(MIMEAPPS):
            check_install_and_uninstall(release, options, os.path.join(work, f"home-{index}"), case, before,
                                        first=index == 1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(os.path.join(options.build, "package"), ignore_errors=True)
    print(f"(whole test {time.monotonic() - started:.1f}s)", flush=True)
    print("the release is made, installs, is accepted by the updater and uninstalls cleanly", flush=True)


if __name__ == "__main__":
    main()

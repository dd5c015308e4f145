#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the Windows installer from a deployed folder (beatstamp.exe,
beatstamp-cli.exe and anything deployed beside them).

    make-installer.py DEPLOY_DIR VERSION OUTFILE [MAKENSIS]

It lists the folder into two files for beatstamp.nsi: one that installs every
file, and one that removes exactly those files and then their folders, deepest
first, each only if it is empty.
"""

import os
import subprocess
import sys
import tempfile


def nsis_target(rel):
    # A place under $INSTDIR, in double quotes, where $ starts a variable. A
    # Windows name holds no double quote and no control character.
    if any(ord(c) < 32 or c == '"' for c in rel):
        raise ValueError(f"a name Windows cannot hold: {rel!r}")
    return '"$INSTDIR' + ("\\" + rel.replace("/", "\\").replace("$", "$$") if rel else "") + '"'


def nsis_source(path):
    # A path read while the installer is built: NSIS takes it as written,
    # expanding only ${NAME} defines.
    if "${" in path or '"' in path or any(ord(c) < 32 for c in path):
        raise ValueError(f"a deployed path the installer script cannot name: {path!r}")
    return '"' + path + '"'


def file_lists(deploy):
    install, remove, folders = [], [], []
    for root, dirs, files in os.walk(deploy):
        dirs.sort()
        rel = os.path.relpath(root, deploy)
        rel = "" if rel == "." else rel
        if rel:
            folders.append(rel)
        install.append(f"SetOutPath {nsis_target(rel)}")
        for name in sorted(files):
            install.append(f"File {nsis_source(os.path.abspath(os.path.join(root, name)))}")
            remove.append(f"Delete {nsis_target(os.path.join(rel, name))}")
    install.append('SetOutPath "$INSTDIR"')
    for folder in sorted(folders, key=lambda f: f.count("/"), reverse=True):
        remove.append(f"RMDir {nsis_target(folder)}")
    return install, remove


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    deploy, version, outfile = argv[1], argv[2], os.path.abspath(argv[3])
    makensis = argv[4] if len(argv) == 5 else "makensis"
    for exe in ("beatstamp.exe", "beatstamp-cli.exe"):
        if not os.path.isfile(os.path.join(deploy, exe)):
            print(f"make-installer.py: {exe} is not in {deploy}", file=sys.stderr)
            return 1
    install, remove = file_lists(deploy)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "beatstamp.nsi")
    with tempfile.TemporaryDirectory() as work:
        files = os.path.join(work, "files.nsh")
        unfiles = os.path.join(work, "unfiles.nsh")
        with open(files, "w", encoding="utf-8-sig") as out:
            out.write("\n".join(install) + "\n")
        with open(unfiles, "w", encoding="utf-8-sig") as out:
            out.write("\n".join(remove) + "\n")
        return subprocess.call([makensis, "-V2", f"-DVERSION={version}", f"-DFILES={files}",
                                f"-DUNFILES={unfiles}", f"-DOUTFILE={outfile}", script])


if __name__ == "__main__":
    sys.exit(main(sys.argv))

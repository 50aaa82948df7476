#!/usr/bin/env python3
"""Runs the self-extractor modules on archives that the engine converted into self-extractors.

  sfxtest.py --driver build/tests/sfx_driver --sfx32 build/bin/sfx32.bin --sfx16 build/bin/sfx16.bin GROUP

Groups (ctest runs each as a test of its own):
  modules    what the modules are: sfx32.bin needs only the C library and looks for no library
             beside itself; sfx16.bin is a shell script that ends in an exit and its end marker;
             usage, a wrong option, a module without an archive, sfx16 without unzip
  extract    a table of archives (made by the engine, by Info-ZIP zip, a Zip64 one by Python) run
             through both modules with -d FOLDER -y: the files come out as they went in (content,
             mode, time); the output is a ZIP that unzip -t and Python's zipfile read; -l and -t;
             the block's texts are shown without their control characters; a second run replaces
  hostile    entries that would land outside the folder (.., absolute, backslashes, a drive), a link
             and a name through it, a link already in the folder, a pipe, an encrypted entry: nothing
             lands outside the folder, no link is made, the run says what it left out and fails
  damaged    a CRC mismatch, broken deflate data, a cut archive, a write that fails (file size
             limit): the run fails and leaves no file of the entry and no temporary file
  questions  on a terminal: Enter takes the offered folder (a DOS one becomes a folder below the
             current one), a typed one is made; the replace question's answers y, n, a and q;
             without a terminal and without -y, existing files are kept

Tools that a case needs but the machine lacks (zip, unzip, readelf) skip that case with a message.
Exits 0 when every check held, 1 otherwise. Python standard library only.
"""

import argparse
import os
import pty
import random
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import zipfile

TITLE = "Test \x1b[31mTitle"  # the escape sequence must never reach the terminal
INTRO = "Welcome to the test.\r\nThis unpacks some files."
SUCCESS = "Everything was unpacked."
# The title as shown: its escape character replaced (sfx32) or dropped (sfx16).
SHOWN_TITLE = re.compile(r"Test \??\[31mTitle")
TEMPORARY = re.compile(r"^\.twsfx-[0-9a-f]{8}\.tmp$")


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED: {what}")
            if detail:
                print("    " + str(detail).replace("\n", "\n    "))
        return condition

    def skip(self, what):
        self.skipped += 1
        print(f"skipped: {what}")


def have(tool):
    return shutil.which(tool) is not None


def run(cmd, cwd, stdin=subprocess.DEVNULL, env=None, preexec=None, timeout=120):
    # A session of its own: no controlling terminal, so no tool can ask a question there.
    r = subprocess.run(cmd, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, preexec_fn=preexec, timeout=timeout, start_new_session=preexec is None)
    r.out = r.stdout.decode("utf-8", "replace")
    r.err = r.stderr.decode("utf-8", "replace")
    r.text = r.out + r.err
    return r


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def snapshot(folder):
    """Relative path -> ("dir",) | ("link", target) | ("file", bytes, mode) below `folder`."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                found[rel] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[rel] = ("dir",)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", f.read(), stat.S_IMODE(st.st_mode))
    return found


def temporaries(folder):
    return [os.path.join(r, n) for r, d, f in os.walk(folder) for n in f if TEMPORARY.match(n)]


class Tools:
    def __init__(self, args):
        self.driver = os.path.abspath(args.driver)
        self.modules = {"sfx32": os.path.abspath(args.sfx32), "sfx16": os.path.abspath(args.sfx16)}

    def compress(self, archive, folder):
        r = run([self.driver, "compress", archive, folder], cwd=folder)
        if r.returncode != 0:
            raise RuntimeError(f"the engine could not compress {folder}: {r.text}")

    def convert(self, archive, module, destination, title=TITLE, intro=INTRO, success=SUCCESS, folder=None):
        cmd = [self.driver, "convert", archive, self.modules[module], destination]
        for option, text in (("--title", title), ("--intro", intro), ("--success", success), ("--folder", folder)):
            if text is not None:
                cmd += [option, text]
        r = run(cmd, cwd=os.path.dirname(destination))
        if r.returncode != 0:
            raise RuntimeError(f"the engine could not convert {archive}: {r.text}")
        return destination


# ---- modules ------------------------------------------------------------------------------------

def group_modules(t, c, work):
    sfx32, sfx16 = t.modules["sfx32"], t.modules["sfx16"]
    if have("readelf"):
        dyn = run(["readelf", "-d", sfx32], cwd=work).out
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dyn)
        c.check(needed and all(re.fullmatch(r"(libc\.so\.\d+|ld-linux[\w.-]*\.so\.\d+)", n) for n in needed),
                "sfx32.bin needs only the C library", needed)
        c.check("RPATH" not in dyn and "RUNPATH" not in dyn,
                "sfx32.bin looks for no library beside itself (no run path)", dyn)
    else:
        c.skip("readelf is missing: the dependencies of sfx32.bin are not checked")
    with open(sfx16, "rb") as f:
        script = f.read()
    lines = script.decode().splitlines()
    c.check(script.startswith(b"#!/bin/sh\n"), "sfx16.bin is a POSIX shell script")
    c.check(lines[-2:] == ["exit $?", "#__TWSFX_END_OF_SCRIPT__"] and script.endswith(b"\n"),
            "sfx16.bin ends in an explicit exit and its end marker", lines[-2:])
    c.check(run(["sh", "-n", sfx16], cwd=work).returncode == 0, "sfx16.bin parses")

    # Without an archive behind it.
    for name, module in t.modules.items():
        r = run([module, "-h"], cwd=work)
        c.check(r.returncode == 0 and "usage:" in r.out, f"{name} -h shows the usage", r.text)
        r = run([module, "-x"], cwd=work)
        c.check(r.returncode == 3 and "unknown option" in r.err, f"{name} refuses an unknown option", r.text)
    alone = os.path.join(work, "alone")
    shutil.copy(sfx32, alone)
    r = run([alone, "-l"], cwd=work)
    c.check(r.returncode == 2 and "no archive is attached" in r.err, "sfx32 without an archive says so", r.text)

    # sfx16 where unzip is missing: every other tool it uses, but not unzip.
    source = os.path.join(work, "m")
    write(os.path.join(source, "a.txt"), b"a")
    archive = os.path.join(work, "m.zip")
    t.compress(archive, source)
    exe = t.convert(archive, "sfx16", os.path.join(work, "m16"))
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    for tool in ("sh", "sed", "wc", "od", "dd", "tr", "mkdir", "cat"):
        if have(tool):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
    r = run(["sh", exe, "-d", "out", "-y"], cwd=work, env={"PATH": tools, "HOME": work})
    c.check(r.returncode == 2 and "needs the unzip program" in r.err, "sfx16 without unzip says so", r.text)
    c.check(not os.path.exists(os.path.join(work, "out")), "sfx16 without unzip makes nothing")

    # sfx16 under each shell there is.
    if have("unzip"):
        for shell in ("dash", "bash", "busybox", "ksh", "mksh", "posh"):
            if not have(shell):
                continue
            cmd = [shell, "sh"] if shell == "busybox" else [shell]
            folder = "out-" + shell
            r = run(cmd + [exe, "-d", folder, "-y"], cwd=work)
            c.check(r.returncode == 0 and SHOWN_TITLE.search(r.out) and SUCCESS in r.out,
                    f"sfx16 runs under {shell}", r.text)
            c.check(snapshot(os.path.join(work, folder)) == snapshot(source), f"sfx16 under {shell} extracts")


# ---- extract ------------------------------------------------------------------------------------

def source_tree(folder):
    write(os.path.join(folder, "a.txt"), b"hello\n")
    write(os.path.join(folder, "docs/long.txt"), b"".join(b"line %d of the text\n" % i for i in range(20000)))
    write(os.path.join(folder, "docs/noise.bin"), noise(150000, 1))
    write(os.path.join(folder, "docs/deep/er/est.txt"), b"deep")
    write(os.path.join(folder, "empty.txt"), b"")
    write(os.path.join(folder, "run.sh"), b"#!/bin/sh\necho hi\n", 0o755)
    write(os.path.join(folder, "private.txt"), b"mine", 0o600)
    write(os.path.join(folder, "N\u00e4me \u2713 [1] *.txt"), b"unicode")
    os.makedirs(os.path.join(folder, "emptydir"))
    old = os.path.join(folder, "old.txt")
    write(old, b"from the past")
    os.utime(old, (1000000000, 1000000000))


def zip64_archive(archive, source):
    """Every size and offset beyond the limits: Zip64 fields and end records on a small archive."""
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
    try:
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for root, dirs, files in os.walk(source):
                for name in sorted(dirs) + sorted(files):
                    path = os.path.join(root, name)
                    if os.path.isdir(path):
                        z.write(path, os.path.relpath(path, source))
                        continue
                    with open(path, "rb") as f, z.open(zipfile.ZipInfo.from_file(path, os.path.relpath(path, source)),
                                                       "w", force_zip64=True) as to:
                        to.write(f.read())
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved
    with open(archive, "rb") as f:
        if b"PK\x06\x06" not in f.read():
            raise RuntimeError("the Zip64 archive has no Zip64 end record")


def file_times(folder):
    return {rel: int(os.stat(os.path.join(folder, rel)).st_mtime)
            for rel, kind in snapshot(folder).items() if kind[0] == "file"}


def group_extract(t, c, work):
    source = os.path.join(work, "source")
    source_tree(source)
    makers = [("engine", lambda a: t.compress(a, source), None)]
    makers.append(("zip", lambda a: run(["zip", "-q", "-r", "-X", a, "."], cwd=source), "zip"))
    makers.append(("zip64", lambda a: zip64_archive(a, source), None))
    for maker, make, tool in makers:
        if tool and not have(tool):
            c.skip(f"{tool} is missing: no archive made by it")
            continue
        archive = os.path.join(work, maker + ".zip")
        make(archive)
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
        for module in ("sfx32", "sfx16"):
            case = f"{module} on the {maker} archive"
            if module == "sfx16" and not have("unzip"):
                c.skip(f"unzip is missing: {case}")
                continue
            place = os.path.join(work, f"{maker}-{module}")
            os.makedirs(place)
            exe = t.convert(archive, module, os.path.join(place, "setup"), folder="C:\\CUSTOM")
            c.check(os.access(exe, os.X_OK), f"{case}: the self-extractor is executable")
            r = run([exe, "-d", "fresh/folder", "-y"], cwd=place)
            out = os.path.join(place, "fresh/folder")
            c.check(r.returncode == 0, f"{case}: exits 0", r.text)
            c.check(SHOWN_TITLE.search(r.out), f"{case}: shows the title", r.out)
            c.check("\x1b" not in r.out and "\r" not in r.out, f"{case}: shows no control character", repr(r.out))
            c.check("Welcome to the test.\nThis unpacks some files." in r.out, f"{case}: shows the introduction")
            c.check(SUCCESS in r.out, f"{case}: shows the success message")
            c.check(snapshot(out) == snapshot(source), f"{case}: the files come out as they went in",
                    sorted(set(snapshot(out).items()) ^ set(snapshot(source).items()), key=str)[:6])
            want = file_times(source)
            got = file_times(out)
            c.check(all(abs(got.get(k, 0) - v) <= 2 for k, v in want.items()), f"{case}: files keep their times",
                    {k: (v, got.get(k)) for k, v in want.items() if abs(got.get(k, 0) - v) > 2})
            c.check(not os.path.exists(os.path.join(place, "CUSTOM")), f"{case}: -d wins over the offered folder")

            if have("unzip"):
                r = run(["unzip", "-t", exe], cwd=place)
                c.check(r.returncode == 0 and "warning" not in r.text, f"{case}: unzip -t reads it cleanly", r.text)
            try:
                with zipfile.ZipFile(exe) as z:
                    c.check(z.testzip() is None and z.namelist() == names, f"{case}: Python's zipfile reads it")
            except zipfile.BadZipFile as e:
                c.check(False, f"{case}: Python's zipfile reads it", e)
            r = run([exe, "-t"], cwd=place)
            c.check(r.returncode == 0, f"{case}: -t finds no error", r.text)
            r = run([exe, "-l"], cwd=place)
            c.check(r.returncode == 0 and "docs/deep/er/est.txt" in r.out, f"{case}: -l lists", r.text)

            # Again over the extracted files, one of them changed: -y replaces.
            write(os.path.join(out, "a.txt"), b"changed")
            r = run([exe, "-d", "fresh/folder", "-y"], cwd=place)
            c.check(r.returncode == 0 and snapshot(out) == snapshot(source), f"{case}: a second run replaces", r.text)
            c.check(not temporaries(place), f"{case}: leaves no temporary file")


# ---- hostile ------------------------------------------------------------------------------------

def entry(name, data=b"x", mode=0o644, kind=stat.S_IFREG):
    info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
    info.create_system = 3
    info.external_attr = (kind | mode) << 16
    return info, data


def hostile_cases(outside):
    """Each case: its entries, the names sfx32 leaves out (and says so), whether sfx16 fails (unzip
    strips "../" and "/" with a warning and keeps the rest inside; links are left out), the files
    that must come out. `outside` is a folder beside the run's folder."""
    link = stat.S_IFLNK
    return [
        ("dot-dot", [entry("../evil"), entry("a/../../evil2"), entry("ok.txt")], ["../evil", "a/../../evil2"], True,
         ["ok.txt"]),
        ("absolute", [entry(outside + "/abs.txt"), entry("ok.txt")], [outside + "/abs.txt"], True, ["ok.txt"]),
        ("backslash", [entry("..\\evil3"), entry("sub\\inner.txt")], ["..\\evil3"], False, []),
        ("drive", [entry("C:/windows.txt"), entry("ok.txt")], ["C:/windows.txt"], False, ["ok.txt"]),
        ("link", [entry("link", b"../outside", 0o777, link), entry("link/through.txt"), entry("ok.txt")], ["link"],
         True, ["ok.txt"]),
        ("absolute link", [entry("alink", outside.encode(), 0o777, link), entry("ok.txt")], ["alink"], True,
         ["ok.txt"]),
        ("pipe", [entry("fifo", b"", 0o644, stat.S_IFIFO), entry("ok.txt")], ["fifo"], False, ["ok.txt"]),
        ("setuid", [entry("tool", b"#!/bin/sh\n", 0o6755)], [], False, ["tool"]),
    ]


def group_hostile(t, c, work):
    for module in ("sfx32", "sfx16"):
        if module == "sfx16" and not have("unzip"):
            c.skip("unzip is missing: the hostile archives under sfx16")
            continue
        for index in range(len(hostile_cases(""))):
            base = os.path.join(work, f"{module}-{index}")
            outside = os.path.join(base, "outside")
            name, entries, refused, sfx16_fails, extracted = hostile_cases(outside)[index]
            case = f"{module}, {name}"
            write(os.path.join(outside, "sentinel"), b"keep")
            archive = os.path.join(base, "hostile.zip")
            with zipfile.ZipFile(archive, "w") as z:
                for info, data in entries:
                    z.writestr(info, data)
            exe = t.convert(archive, module, os.path.join(base, "setup"))
            run_in = os.path.join(base, "run")
            os.makedirs(run_in)
            r = run([exe, "-d", "out", "-y"], cwd=run_in)
            out = os.path.join(run_in, "out")
            c.check(snapshot(outside) == {"sentinel": ("file", b"keep", 0o644)}, f"{case}: nothing lands outside",
                    snapshot(outside))
            c.check(sorted(p for p in snapshot(base) if not p.startswith("run/")) ==
                    ["hostile.zip", "outside", "outside/sentinel", "run", "setup"] and
                    all(p == "out" or p.startswith("out/") for p in snapshot(run_in)),
                    f"{case}: nothing lands beside the folder", sorted(snapshot(base)))
            c.check(not [p for p, k in snapshot(out).items() if k[0] == "link"], f"{case}: no link is made")
            if module == "sfx32":
                for refused_name in refused:
                    c.check(f"{refused_name}: skipped" in r.err, f"{case}: reports {refused_name}", r.err)
                if refused:
                    c.check(r.returncode == 1, f"{case}: exits 1", r.text)
            else:
                if "link" in name:
                    c.check("skipped: a symbolic link" in r.err, f"{case}: reports the link", r.err)
                if sfx16_fails:
                    c.check(r.returncode != 0, f"{case}: exits non-zero", r.text)
            for path in extracted:
                c.check(snapshot(out).get(path, ("",))[0] == "file", f"{case}: extracts {path}", snapshot(out))
            mode = [k[2] for p, k in snapshot(out).items() if k[0] == "file" and k[2] & 0o6000]
            c.check(not mode, f"{case}: no set-user-ID or set-group-ID file", mode)
            c.check(not temporaries(base), f"{case}: leaves no temporary file")

        # A link already in the folder is never followed.
        case = f"{module}, a link in the folder"
        base = os.path.join(work, f"{module}-prelink")
        outside = os.path.join(base, "outside")
        write(os.path.join(outside, "sentinel"), b"keep")
        out = os.path.join(base, "out")
        os.makedirs(out)
        os.symlink("../outside", os.path.join(out, "pre"))
        archive = os.path.join(base, "prelink.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr(*entry("pre/planted.txt"))
            z.writestr(*entry("ok.txt"))
        exe = t.convert(archive, module, os.path.join(base, "setup"))
        r = run([exe, "-d", "out", "-y"], cwd=base)
        c.check(snapshot(outside) == {"sentinel": ("file", b"keep", 0o644)}, f"{case}: nothing lands outside",
                snapshot(outside))
        c.check(r.returncode != 0 and "pre/planted.txt" in r.err, f"{case}: reports the entry", r.text)
        c.check(os.path.isfile(os.path.join(out, "ok.txt")), f"{case}: extracts the rest")

    # An encrypted entry: sfx32 cannot decrypt; without a terminal sfx16 leaves it out too.
    if not have("zip"):
        c.skip("zip is missing: no encrypted archive")
        return
    base = os.path.join(work, "encrypted")
    write(os.path.join(base, "src/secret.txt"), b"secret")
    write(os.path.join(base, "src/plain.txt"), b"plain")
    archive = os.path.join(base, "e.zip")
    run(["zip", "-q", "-P", "password", archive, "secret.txt"], cwd=os.path.join(base, "src"))
    run(["zip", "-q", archive, "plain.txt"], cwd=os.path.join(base, "src"))
    for module in ("sfx32", "sfx16"):
        if module == "sfx16" and not have("unzip"):
            continue
        case = f"{module}, an encrypted entry"
        exe = t.convert(archive, module, os.path.join(base, "setup-" + module))
        r = run([exe, "-d", "out-" + module, "-y"], cwd=base)
        c.check(r.returncode == 1 and "secret.txt: skipped: it is encrypted" in r.err, f"{case}: is left out",
                r.text)
        c.check(sorted(snapshot(os.path.join(base, "out-" + module))) == ["plain.txt"], f"{case}: the rest comes out")


# ---- damaged ------------------------------------------------------------------------------------

def damage(path, find, change):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.rfind(find)
    if at < 0:
        raise RuntimeError(f"{find!r} is not in {path}")
    data[at:at + len(find)] = change(bytes(data[at:at + len(find)]))
    with open(path, "wb") as f:
        f.write(data)


def group_damaged(t, c, work):
    source = os.path.join(work, "source")
    write(os.path.join(source, "first.txt"), b"first")
    write(os.path.join(source, "victim.bin"), noise(40000, 7))  # stored: random data does not shrink
    write(os.path.join(source, "packed.txt"), b"packed text, packed well. " * 4000)
    archive = os.path.join(work, "a.zip")
    t.compress(archive, source)
    victim = noise(40000, 7)
    with zipfile.ZipFile(archive) as z:
        packed = z.getinfo("packed.txt")
        c.check(packed.compress_type == zipfile.ZIP_DEFLATED and z.getinfo("victim.bin").compress_type ==
                zipfile.ZIP_STORED, "the damaged cases have one stored and one deflated entry")

    def flip_stored(path):
        damage(path, victim[20000:20016], lambda b: bytes([b[0] ^ 0x55]) + b[1:])

    def break_deflate(path):
        with zipfile.ZipFile(path) as z:
            info = z.getinfo("packed.txt")
        with open(path, "rb") as f:
            f.seek(info.header_offset + 26)
            skip = int.from_bytes(f.read(2), "little") + int.from_bytes(f.read(2), "little")
            start = info.header_offset + 30 + skip
            f.seek(start + info.compress_size // 2)
            middle = f.read(16)
        damage(path, middle, lambda b: bytes(x ^ 0xff for x in b))

    def cut(path):
        size = os.path.getsize(path)
        with open(path, "r+b") as f:
            f.truncate(size - 30)

    # Each case: the damage, the entry that must not come out (None: nothing may), the message.
    cases = [
        ("a CRC mismatch", flip_stored, "victim.bin", r"CRC error|damaged"),
        ("broken deflate data", break_deflate, "packed.txt", r"damaged|CRC error"),
        ("a cut archive", cut, None, r"no archive|damaged"),
    ]
    for module in ("sfx32", "sfx16"):
        if module == "sfx16" and not have("unzip"):
            c.skip("unzip is missing: the damaged archives under sfx16")
            continue
        for name, spoil, lost, message in cases:
            case = f"{module}, {name}"
            base = os.path.join(work, f"{module}-{name.replace(' ', '-')}")
            os.makedirs(base)
            exe = t.convert(archive, module, os.path.join(base, "setup"))
            spoil(exe)
            r = run([exe, "-d", "out", "-y"], cwd=base)
            out = os.path.join(base, "out")
            c.check(r.returncode == 2, f"{case}: exits 2", r.text)
            c.check(re.search(message, r.text), f"{case}: says why", r.text)
            got = snapshot(out) if os.path.isdir(out) else {}
            c.check((lost not in got) if lost else not got, f"{case}: leaves no file of the entry", sorted(got))
            c.check(not temporaries(base), f"{case}: leaves no temporary file")
            if lost and module == "sfx32":
                r = run([exe, "-t"], cwd=base)
                c.check(r.returncode == 2 and lost in r.text, f"{case}: -t finds it", r.text)

    # A write that fails (the file size limit stands in for a full disk): sfx32 stops at once.
    base = os.path.join(work, "limit")
    os.makedirs(base)
    exe = t.convert(archive, "sfx32", os.path.join(base, "setup"))

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))
        os.setsid()

    r = run([exe, "-d", "out", "-y"], cwd=base, preexec=limit)
    got = snapshot(os.path.join(base, "out"))
    c.check(r.returncode == 2 and "File too large" in r.err, "a failed write: exits 2 and says why", r.text)
    c.check("victim.bin" not in got and "packed.txt" not in got and got.get("first.txt", ("",))[0] == "file",
            "a failed write: leaves no part of the file", sorted(got))
    c.check(not temporaries(base), "a failed write: leaves no temporary file")


# ---- questions ----------------------------------------------------------------------------------

class Terminal:
    """A program on a pseudo-terminal of its own, answered like a user would."""

    def __init__(self, cmd, cwd):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(cmd, cwd=cwd, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def expect(self, text, timeout=30):
        deadline = time.time() + timeout
        while text.encode() not in self.seen:
            left = deadline - time.time()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                return False
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            self.seen += chunk
        self.seen = self.seen[self.seen.index(text.encode()) + len(text):]
        return True

    def send(self, line):
        os.write(self.master, line.encode() + b"\n")

    def finish(self):
        try:
            while select.select([self.master], [], [], 5)[0]:
                chunk = os.read(self.master, 4096)
                if not chunk:
                    break
                self.seen += chunk
        except OSError:
            pass
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        os.close(self.master)
        return code


def group_questions(t, c, work):
    source = os.path.join(work, "source")
    for name in ("a.txt", "b.txt", "c.txt"):
        write(os.path.join(source, name), name.encode() * 10)
    # Made in this order, so that the questions come in it.
    archive = os.path.join(work, "q.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ("a.txt", "b.txt", "c.txt"):
            z.write(os.path.join(source, name), name)
    fresh = snapshot(source)
    for module in ("sfx32", "sfx16"):
        if module == "sfx16" and not have("unzip"):
            c.skip("unzip is missing: the questions of sfx16")
            continue
        base = os.path.join(work, module)
        os.makedirs(base)
        exe = t.convert(archive, module, os.path.join(base, "setup"), folder="C:\\CUSTOM")

        # Enter takes the offered folder; a DOS one is a folder below the current one.
        term = Terminal([exe], base)
        c.check(term.expect("Extract into folder [CUSTOM]: "), f"{module}: offers the folder", term.seen)
        term.send("")
        code = term.finish()
        c.check(code == 0 and snapshot(os.path.join(base, "CUSTOM")) == fresh, f"{module}: Enter takes it",
                term.seen)
        term = Terminal([exe], base)
        c.check(term.expect("Extract into folder [CUSTOM]: "), f"{module}: offers the folder again")
        term.send("typed/here")
        code = term.finish()
        c.check(code == 0 and snapshot(os.path.join(base, "typed/here")) == fresh, f"{module}: a typed folder is made",
                term.seen)

        # Without a terminal and without -y, existing files are kept; with -y replaced.
        keep = os.path.join(base, "keep")
        write(os.path.join(keep, "b.txt"), b"mine")
        r = run([exe, "-d", "keep"], cwd=base)
        c.check(r.returncode == 1 and "b.txt: not replaced" in r.err, f"{module}: without a terminal keeps files",
                r.text)
        c.check(snapshot(keep)["b.txt"][1] == b"mine" and snapshot(keep)["a.txt"] == fresh["a.txt"],
                f"{module}: keeps b.txt, extracts the rest")
        r = run([exe, "-d", "keep", "-y"], cwd=base)
        c.check(r.returncode == 0 and snapshot(keep) == fresh, f"{module}: -y replaces", r.text)

    # sfx32's own replace question: each answer (unzip asks sfx16's, in its own words).
    base = os.path.join(work, "sfx32")
    exe = os.path.join(base, "setup")
    answers = [
        ("n, y, n", ["n", "y", "n"], 0, {"a.txt": b"old", "b.txt": fresh["b.txt"][1], "c.txt": b"old"}),
        ("all", ["a"], 0, {n: fresh[n][1] for n in fresh}),
        ("quit", ["y", "q"], 1, {"a.txt": fresh["a.txt"][1], "b.txt": b"old", "c.txt": b"old"}),
        ("end of input", ["n", None], 1, {"a.txt": b"old", "b.txt": b"old", "c.txt": b"old"}),
    ]
    for name, replies, want_code, want in answers:
        case = f"sfx32, answers {name}"
        folder = os.path.join(base, "ask-" + name.replace(" ", "-").replace(",", ""))
        for f in fresh:
            write(os.path.join(folder, f), b"old")
        term = Terminal([exe, "-d", folder], base)
        asked = 0
        for reply in replies:
            if not term.expect("? [y]es, [n]o, [a]ll, [q]uit: "):
                break
            asked += 1
            if reply is None:
                os.write(term.master, b"\x04")  # end of input
            else:
                term.send(reply)
        code = term.finish()
        c.check(asked == len(replies), f"{case}: asks {len(replies)} times", term.seen)
        c.check(b"[y]es" not in term.seen, f"{case}: asks no more", term.seen)
        c.check(code == want_code, f"{case}: exits {want_code}", (code, term.seen))
        got = {p: k[1] for p, k in snapshot(folder).items()}
        c.check(got == want, f"{case}: the right files are replaced", got)
        c.check(not temporaries(folder), f"{case}: leaves no temporary file")
    write(os.path.join(base, "bad-answer", "a.txt"), b"old")
    term = Terminal([exe, "-d", os.path.join(base, "bad-answer")], base)
    c.check(term.expect("? [y]es, [n]o, [a]ll, [q]uit: "), "sfx32: asks before replacing")
    term.send("maybe")
    c.check(term.expect("Please answer y"), "sfx32: explains a wrong answer", term.seen)
    c.check(term.expect("? [y]es, [n]o, [a]ll, [q]uit: "), "sfx32: asks again")
    term.send("y")
    c.check(term.finish() == 0, "sfx32: then goes on")

    # unzip asks sfx16's question.
    if have("unzip"):
        base = os.path.join(work, "sfx16")
        folder = os.path.join(base, "ask")
        write(os.path.join(folder, "a.txt"), b"old")
        term = Terminal([os.path.join(base, "setup"), "-d", folder], base)
        c.check(term.expect("replace " + folder + "/a.txt?"), "sfx16: unzip asks before replacing", term.seen)
        term.send("n")
        code = term.finish()
        got = {p: k[1] for p, k in snapshot(folder).items()}
        c.check(code == 0 and got == {"a.txt": b"old", "b.txt": fresh["b.txt"][1], "c.txt": fresh["c.txt"][1]},
                "sfx16: keeps the file it was told to keep", (code, got, term.seen))


GROUPS = {
    "modules": group_modules,
    "extract": group_extract,
    "hostile": group_hostile,
    "damaged": group_damaged,
    "questions": group_questions,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--sfx32", required=True)
    parser.add_argument("--sfx16", required=True)
    parser.add_argument("groups", nargs="+", choices=sorted(GROUPS))
    args = parser.parse_args()
    tools = Tools(args)
    checks = Checks()
    for group in args.groups:
        with tempfile.TemporaryDirectory(prefix=f"sfxtest-{group}-") as work:
            try:
                GROUPS[group](tools, checks, os.path.realpath(work))
            except Exception as e:  # a case that could not even be set up
                checks.check(False, f"{group}: {type(e).__name__}: {e}")
    print(f"{checks.passed} passed, {checks.failed} failed, {checks.skipped} skipped")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())

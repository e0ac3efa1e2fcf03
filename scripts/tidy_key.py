#!/usr/bin/env python3
"""Prints the key under which a clean clang-tidy result of one file is kept: a hash of the
clang-tidy version, the checks, the file's compile flags and the file as clang's preprocessor
sees it (every header it includes, inline, with its comments, so NOLINT marks count). Paths
under the source and build folders count relative to them, so a fresh clone of the same commit
finds the results of the one before.
Prints nothing when the file cannot be preprocessed (then it is simply checked).
   tidy_key.py BUILD_DIR FILE"""
import hashlib
import json
import os
import shlex
import subprocess
import sys


def compile_args(build, path):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if os.path.realpath(os.path.join(entry["directory"], entry["file"])) == path:
                args = entry.get("arguments") or shlex.split(entry["command"])
                return entry["directory"], args
    return None, None


def main():
    build, path = sys.argv[1], os.path.realpath(sys.argv[2])
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    directory, args = compile_args(build, path)
    if not args:
        return
    # Drop the launcher (cmake -E env ... ccache) and the compiler; keep the flags.
    compiler = next((i for i, a in enumerate(args) if a.endswith(("c++", "g++", "clang++"))), None)
    if compiler is None:
        return
    flags, skip = [], False
    for a in args[compiler + 1:]:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ", "-c"):
            skip = a != "-c"
        elif not a.startswith(("-MD", "-MMD")) and os.path.realpath(os.path.join(directory, a)) != path:
            flags.append(a)
    done = subprocess.run(["clang++", "-E", "-P", "-C", "-Wno-unknown-warning-option", *flags, path],
                          cwd=directory, capture_output=True)
    if done.returncode != 0:
        return
    tidy = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    with open(os.path.join(source, ".clang-tidy"), "rb") as f:
        checks = f.read()
    builddir = os.path.realpath(build)
    relative = lambda b: b.replace(builddir.encode(), b"@BUILD@").replace(source.encode(), b"@SRC@")
    digest = hashlib.sha256()
    for part in (tidy, checks, relative(" ".join(flags).encode()), relative(os.path.relpath(path, source).encode()),
                 relative(done.stdout)):
        digest.update(len(part).to_bytes(8, "little"))
        digest.update(part)
    print(digest.hexdigest())


if __name__ == "__main__":
    main()

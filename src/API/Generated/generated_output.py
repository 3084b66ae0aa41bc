"""Writes the generated sources of the API code generators.

A file that already holds the same text is left untouched, so that configuring again does
not make the build recompile what did not change. Prints the written paths as a CMake list.
"""

import os
import sys


def emit(directory, files):
    written = []
    for relative, content in sorted(files.items()):
        path = os.path.join(directory, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        try:
            with open(path, encoding="utf-8") as existing:
                unchanged = existing.read() == content
        except OSError:
            unchanged = False
        if not unchanged:
            with open(path, "w", encoding="utf-8") as target:
                target.write(content)
        written.append(path)
    sys.stdout.write(";".join(written))

"""Reads the line-based descriptions the API code generators work from, and runs a generator.

A description holds one statement a line. Blank lines and lines whose first non-blank
character is "#" are skipped; a statement is split into words as a POSIX shell would. A
statement that cannot be read names the file and line it stands on.
"""

import shlex
import sys

import generated_output


class Fail(Exception):
    pass


def read(path, statement):
    """Calls statement(line, words) for each statement of the file, in order.

    `line` is the line as written (indentation marks a statement that belongs to the one
    above it); a Fail, IndexError or ValueError it raises becomes a Fail that names the place.
    """
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            words = shlex.split(stripped)
            try:
                statement(line, words)
            except (Fail, IndexError, ValueError) as error:
                raise Fail("%s:%d: %s" % (path, number, error))


def main(name, usage, generate):
    """The command line of a generator: <description> <output root>.

    generate(description path) returns the files to write, by path below the output root;
    they are written with generated_output.emit, which prints their paths for CMake.
    """
    if len(sys.argv) != 3:
        sys.exit(usage)
    try:
        files = generate(sys.argv[1])
    except Fail as error:
        sys.exit("%s: %s" % (name, error))
    generated_output.emit(sys.argv[2], files)

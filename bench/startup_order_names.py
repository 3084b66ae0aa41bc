"""Turns a start-up recording (one code address per line, relative to the executable's load
address, in the order the functions first ran) into the linker's symbol ordering list: the
mangled name of each function the start ran, once, in that order.

usage: startup_order_names.py <recorded executable> <recording>
"""
import bisect
import subprocess
import sys


def code_symbols(executable):
    listing = subprocess.run(["nm", "--defined-only", "-n", executable], check=True,
                             capture_output=True, text=True).stdout
    symbols = []
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and fields[1] in "tTwW":
            symbols.append((int(fields[0], 16), fields[2]))
    return symbols


def main():
    executable, recording = sys.argv[1:3]
    symbols = code_symbols(executable)
    starts = [address for address, _ in symbols]
    seen = set()
    for line in open(recording):
        line = line.strip()
        if not line:
            continue
        index = bisect.bisect_right(starts, int(line, 16)) - 1
        if index < 0:
            continue
        name = symbols[index][1]
        if name not in seen:
            seen.add(name)
            print(name)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The floors at link time: no library of a floor needs a symbol that only
the libraries of the floors above it define (a call up that bypasses the
hook tables, such as a function declared below and defined above).

Usage: check_links.py NM FLOOR=LIBRARY...  with the libraries in floor
order from the ground up; libraries of one floor (fs and rawfat) share its
name.  Exit status 0 when no library reaches up.
"""
import subprocess
import sys


def symbols(nm, library, *options):
    out = subprocess.run([nm, *options, library], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def defined(nm, library):
    names = set()
    for line in symbols(nm, library, '--defined-only', '-g'):
        parts = line.split()
        if len(parts) >= 3 and parts[-2] not in ('U', 'w', 'v'):
            names.add(parts[-1])
    return names


def undefined(nm, library):
    return {line.split()[-1] for line in symbols(nm, library, '-u') if line.strip().startswith('U ')}


def main(argv):
    nm, pairs = argv[1], [a.split('=', 1) for a in argv[2:]]
    floors = []
    for floor, _ in pairs:
        if floor not in floors:
            floors.append(floor)
    height = {floor: i for i, floor in enumerate(floors)}
    definitions = {}
    for floor, library in pairs:
        for name in defined(nm, library):
            definitions.setdefault(name, set()).add(floor)
    failures = 0
    for floor, library in pairs:
        up = {}
        for name in undefined(nm, library):
            where = definitions.get(name)
            if where and min(height[f] for f in where) > height[floor]:
                up.setdefault(min(where, key=height.get), []).append(name)
        for target, names in sorted(up.items()):
            failures += 1
            shown = subprocess.run(['c++filt'], input='\n'.join(sorted(names)), capture_output=True,
                                   text=True).stdout.split('\n')
            print(f'{floor} ({library}) needs {target}: ' + '; '.join(s for s in shown[:5] if s) +
                  (f' (and {len(names) - 5} more)' if len(names) > 5 else ''))
    if not failures:
        print(f'no library reaches up: {len(pairs)} libraries on {len(floors)} floors')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

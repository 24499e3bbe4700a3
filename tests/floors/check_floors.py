#!/usr/bin/env python3
"""The floors of src/: the folders' include graph must have no cycle, and
host/ (the ground) includes nothing of ours.

A folder is a top-level folder of src/; its subfolders (fs/rawfat,
shell/expand) count as part of it.  An edge A -> B is an `#include "B/..."`
in a file under A.  On a failure each cycle is printed as the edges that
close it, each with the include that makes it.

Usage: check_floors.py [project-root]; exit status 0 when the floors hold.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
SOURCES = ('.cpp', '.h', '.hpp', '.cc')


def include_edges(src):
    """{(from, to): [where, ...]} over the folders of SRC, where = "file:line: text"."""
    folders = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    edges = {}
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(directory, name)
            folder = os.path.relpath(path, src).split(os.sep)[0]
            with open(path, errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) != folder and m.group(1) in folders:
                        where = f'src/{os.path.relpath(path, src)}:{number}: {line.strip()}'
                        edges.setdefault((folder, m.group(1)), []).append(where)
    return edges


def cycles(edges):
    """Cycles (lists of edges) that together pass every folder lying on one."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    # Tarjan's algorithm, iteratively.
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            step = next(successors, None)
            if step is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    group = set()
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        group.add(member)
                        if member == node:
                            break
                    if len(group) > 1:
                        groups.append(group)
            elif step not in index:
                index[step] = low[step] = len(index)
                stack.append(step)
                on_stack.add(step)
                work.append((step, iter(sorted(graph[step]))))
            elif step in on_stack:
                low[node] = min(low[node], index[step])
    found = []
    for group in groups:
        # Shortest cycles until each folder of the group is on one printed.
        covered = set()
        for start in sorted(group):
            if start in covered:
                continue
            cycle = shortest_cycle(graph, group, start)
            covered.update(a for a, _ in cycle)
            found.append(cycle)
    return found


def shortest_cycle(graph, group, start):
    """The edges of the shortest way from START back to itself inside GROUP."""
    previous = {start: None}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for step in sorted(graph[node] & group):
                if step == start:
                    path = [node]
                    while previous[path[-1]] is not None:
                        path.append(previous[path[-1]])
                    path.reverse()
                    return [(path[i], path[(i + 1) % len(path)]) for i in range(len(path))]
                if step not in previous:
                    previous[step] = node
                    following.append(step)
        frontier = following
    return []


def check(root):
    """The lines to print and whether the floors hold."""
    edges = include_edges(os.path.join(root, 'src'))
    lines = []
    for cycle in cycles(edges):
        lines.append('cycle: ' + ' -> '.join([a for a, _ in cycle] + [cycle[0][0]]))
        for edge in cycle:
            sites = edges[edge]
            more = f' (and {len(sites) - 1} more)' if len(sites) > 1 else ''
            lines.append(f'  {edge[0]} -> {edge[1]}: {sites[0]}{more}')
    for (a, b), sites in sorted(edges.items()):
        if a == 'host':
            lines.append(f'host includes {b}: {sites[0]}' + (f' (and {len(sites) - 1} more)' if len(sites) > 1 else ''))
    return lines, not lines


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    lines, ok = check(root)
    for line in lines:
        print(line)
    if ok:
        print('the floors hold: no cycle among the folders of src/, host includes none of them')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())

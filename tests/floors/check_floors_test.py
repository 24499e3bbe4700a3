#!/usr/bin/env python3
"""The floors check on small trees: what it passes, and what it prints when
a cycle closes or the ground includes a floor."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_floors  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, 'src', path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)


class FloorsCheck(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files)
            return check_floors.check(root)

    def test_cases(self):
        cases = [
            # name, files, holds, lines expected among the output
            ('floors with a subfolder', {
                'host/files.cpp': '#include "host/files.h"\n#include <cstdio>\n',
                'fs/calls.cpp': '#include "fs/calls.h"\n#include "host/files.h"\n',
                'fs/rawfat/dir.cpp': '#include "fs/calls.h"\n#include "host/files.h"\n',
                'shell/exec.cpp': '#include "fs/rawfat/dir.h"\n#include "gtest/gtest.h"\n',
            }, True, []),
            ('a cycle closed from a subfolder', {
                'fs/calls.cpp': '#include "host/files.h"\n',
                'fs/rawfat/dir.cpp': '// raw\n#include "shell/variables.h"\n',
                'shell/exec.cpp': '#include "fs/calls.h"\n',
                'shell/expand/word.cpp': '#include "fs/calls.h"\n',
                'host/files.cpp': '',
            }, False, [
                'cycle: fs -> shell -> fs',
                '  fs -> shell: src/fs/rawfat/dir.cpp:2: #include "shell/variables.h"',
                '  shell -> fs: src/shell/exec.cpp:1: #include "fs/calls.h" (and 1 more)',
            ]),
            ('a longer cycle', {
                'a/x.cpp': '#include "b/y.h"\n',
                'b/y.cpp': '#include "c/z.h"\n',
                'c/z.cpp': '#include "a/x.h"\n',
                'd/w.cpp': '#include "a/x.h"\n',
            }, False, ['cycle: a -> b -> c -> a']),
            ('the ground including a floor', {
                'host/console.cpp': '#include "format/sjis.h"\n',
                'format/text.cpp': '#include "host/console.h"\n',
            }, False, [
                'cycle: format -> host -> format',
                'host includes format: src/host/console.cpp:1: #include "format/sjis.h"',
            ]),
        ]
        for name, files, holds, expected in cases:
            with self.subTest(name):
                lines, ok = self.run_check(files)
                self.assertEqual(ok, holds, lines)
                for line in expected:
                    self.assertIn(line, lines)

    def test_each_folder_of_a_knot_is_on_a_printed_cycle(self):
        files = {
            'a/x.cpp': '#include "b/y.h"\n',
            'b/y.cpp': '#include "a/x.h"\n#include "c/z.h"\n',
            'c/z.cpp': '#include "d/w.h"\n',
            'd/w.cpp': '#include "b/y.h"\n',
        }
        lines, ok = self.run_check(files)
        self.assertFalse(ok)
        cycles = [line for line in lines if line.startswith('cycle: ')]
        on_cycles = {folder for line in cycles for folder in line[len('cycle: '):].split(' -> ')}
        self.assertEqual(on_cycles, {'a', 'b', 'c', 'd'})


if __name__ == '__main__':
    unittest.main()

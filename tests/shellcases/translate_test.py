"""The translation of this shell's spelling into the POSIX shell's, case by
case: escapes in each quote state, the suffix operators, here-documents."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from translate import translate_script  # noqa: E402

CASES = [
    # escapes outside quotes
    ("echo %$x %; %%", "echo \\$x \\; \\%"),
    ("echo a%b", "echo a%b"),                    # "%" before an ordinary character stays
    ("echo c:\\dos", "echo c:\\\\dos"),          # a backslash is ordinary here
    ("echo one%\ntwo", "echo one\\\ntwo"),       # an escaped line end
    # quotes
    ("echo '%$x \\ %'", "echo '%$x \\ %'"),       # nothing changes inside single quotes
    ('echo "%$x %" %% %a \\"', 'echo "\\$x \\" % %a \\\\"'),
    ("echo \"it's\" 'a\"b'", "echo \"it's\" 'a\"b'"),
    # suffix operators, and the prefix ones left alone
    ("echo ${x\\.*} ${x\\\\.*} ${x#*/} ${x##*/}", "echo ${x%.*} ${x%%.*} ${x#*/} ${x##*/}"),
    ('echo "${x\\"%$"}"', 'echo "${x%"\\$"}"'),
    ("echo ${#x} ${x:-%$y} ${1\\a}", "echo ${#x} ${x:-\\$y} ${1%a}"),
    # substitutions and arithmetic
    ("echo $(echo %$x) `echo %;`", "echo $(echo \\$x) `echo \\;`"),
    ("echo $((7 % 3))", "echo $((7 % 3))"),
    ("echo $(case a in a) echo %);; esac)", "echo $(case a in a) echo \\);; esac)"),
    # comments are copied
    ("echo a # it's %$", "echo a # it's %$"),
    # here-documents: unquoted bodies escape "$", "%" and the backquote
    ("cat <<E\n%$x %% \\ %a\nE\necho %;\n", "cat <<E\n\\$x % \\\\ %a\nE\necho \\;\n"),
    ("cat <<'E'\n%$x \\\nE\n", "cat <<'E'\n%$x \\\nE\n"),
    ("cat <<%E\n$x\nE\n", "cat <<\\E\n$x\nE\n"),
    ("cat <<-E; echo b\n\t%$x\n\tE\necho %;\n", "cat <<-E; echo b\n\t\\$x\n\tE\necho \\;\n"),
]


class Translate(unittest.TestCase):
    def test_cases(self):
        for source, expected in CASES:
            with self.subTest(source=source):
                self.assertEqual(translate_script(source), expected)


if __name__ == "__main__":
    unittest.main()

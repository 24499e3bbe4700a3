"""Translates a script of this shell into the POSIX shell's spelling, for
running the portable cases with dash.

Two things are spelled differently here: the escape character is "%" (and
a backslash is an ordinary character), and the suffix-removal operators of
"${...}" are "\\" and "\\\\" in place of "%" and "%%".  The translation knows
the quote rules: nothing changes inside single quotes; inside double quotes
"%" escapes only the double quote, "$", "%" and the backquote; outside
quotes it escapes the shell's special characters and is ordinary before any
other; here-document bodies with an unquoted delimiter escape "$", "%" and
the backquote.  Arithmetic "$((...))" is copied as it stands.
"""

ESCAPED_OUTSIDE = set("\t\r\n !\"#$%&'()*;<=>?[]`|")
ESCAPED_IN_DOUBLE = set("\"$%`")
ESCAPED_IN_HEREDOC = set("$%`")
NAME_CHARACTERS = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
SPECIAL_PARAMETERS = set("#?@*$!-0123456789")


class Translator:
    def __init__(self, text):
        self.text = text
        self.i = 0
        self.out = []
        self.heredocs = []  # (delimiter, quoted, strip_tabs) waiting for the next line end

    def peek(self, offset=0):
        j = self.i + offset
        return self.text[j] if j < len(self.text) else ""

    def emit(self, s):
        self.out.append(s)

    # ---- contexts ----------------------------------------------------------

    def unquoted(self, stop=None, top=False):
        """Text outside quotes up to STOP (a closing character) or the end."""
        depth = 0
        while self.i < len(self.text):
            c = self.text[self.i]
            if stop == ")" and c == "(":
                depth += 1
            if stop is not None and c == stop:
                if depth == 0:
                    return
                depth -= 1
            if c == "'":
                end = self.text.find("'", self.i + 1)
                end = len(self.text) if end < 0 else end + 1
                self.emit(self.text[self.i:end])
                self.i = end
            elif c == '"':
                self.emit('"')
                self.i += 1
                self.double_quoted()
            elif c == "%":
                self.escape(ESCAPED_OUTSIDE)
            elif c == "\\":
                self.emit("\\\\")
                self.i += 1
            elif c == "$":
                self.dollar()
            elif c == "`":
                self.backquoted()
            elif c == "#" and (self.i == 0 or self.text[self.i - 1] in " \t\n;&|()"):
                end = self.text.find("\n", self.i)
                end = len(self.text) if end < 0 else end
                self.emit(self.text[self.i:end])
                self.i = end
            elif c == "<" and self.peek(1) == "<" and self.peek(2) != "<":
                self.heredoc_operator()
            elif c == "\n":
                self.emit("\n")
                self.i += 1
                if top and self.heredocs:
                    self.heredoc_bodies()
            else:
                self.emit(c)
                self.i += 1

    def double_quoted(self):
        while self.i < len(self.text):
            c = self.text[self.i]
            if c == '"':
                self.emit('"')
                self.i += 1
                return
            if c == "%":
                self.escape(ESCAPED_IN_DOUBLE)
            elif c == "\\":
                self.emit("\\\\")
                self.i += 1
            elif c == "$":
                self.dollar()
            elif c == "`":
                self.backquoted()
            else:
                self.emit(c)
                self.i += 1

    def backquoted(self):
        self.emit("`")
        self.i += 1
        self.unquoted(stop="`")
        if self.peek() == "`":
            self.emit("`")
            self.i += 1

    def escape(self, escaped):
        """A "%" and what follows it."""
        nxt = self.peek(1)
        if nxt == "\n":
            self.emit("\\\n")
            self.i += 2
        elif nxt and nxt in escaped:
            if escaped is ESCAPED_IN_DOUBLE and nxt == "%":
                self.emit("%")
            else:
                self.emit("\\" + nxt)
            self.i += 2
        else:
            self.emit("%")
            self.i += 1

    def dollar(self):
        if self.text.startswith("$((", self.i):
            end = self.text.find("))", self.i)
            end = len(self.text) if end < 0 else end + 2
            self.emit(self.text[self.i:end])
            self.i = end
        elif self.text.startswith("$(", self.i):
            self.emit("$(")
            self.i += 2
            self.unquoted(stop=")")
            if self.peek() == ")":
                self.emit(")")
                self.i += 1
        elif self.text.startswith("${", self.i):
            self.braced()
        else:
            self.emit("$")
            self.i += 1

    def braced(self):
        """A "${...}" form: the name, the operator (backslash suffix
        operators become percent signs), then the word up to "}"."""
        self.emit("${")
        self.i += 2
        if self.peek() == "#" and self.peek(1) not in ("}", ""):
            self.emit("#")
            self.i += 1
        if self.peek() in SPECIAL_PARAMETERS and self.peek() not in NAME_CHARACTERS:
            self.emit(self.peek())
            self.i += 1
        else:
            while self.peek() in NAME_CHARACTERS and self.peek():
                self.emit(self.peek())
                self.i += 1
        if self.peek() == "\\":
            if self.peek(1) == "\\":
                self.emit("%%")
                self.i += 2
            else:
                self.emit("%")
                self.i += 1
        self.unquoted(stop="}")
        if self.peek() == "}":
            self.emit("}")
            self.i += 1

    # ---- here-documents ----------------------------------------------------

    def heredoc_operator(self):
        start = self.i
        self.i += 2
        strip = self.peek() == "-"
        if strip:
            self.i += 1
        while self.peek() in (" ", "\t") and self.peek():
            self.i += 1
        word_start = self.i
        while self.peek() and self.peek() not in " \t\n;&|<>()":
            if self.peek() in "'\"":
                quote = self.peek()
                end = self.text.find(quote, self.i + 1)
                self.i = len(self.text) if end < 0 else end + 1
            else:
                self.i += 1
        word = self.text[word_start:self.i]
        quoted = any(q in word for q in "'\"%")
        delimiter = word.replace("'", "").replace('"', "").replace("%", "")
        self.heredocs.append((delimiter, quoted, strip))
        spelled = word.replace("%", "\\") if "%" in word else word
        self.emit(self.text[start:word_start] + spelled)

    def heredoc_bodies(self):
        for delimiter, quoted, strip in self.heredocs:
            while self.i < len(self.text):
                end = self.text.find("\n", self.i)
                end = len(self.text) if end < 0 else end + 1
                line = self.text[self.i:end]
                self.i = end
                bare = line.rstrip("\n")
                if (bare.lstrip("\t") if strip else bare) == delimiter:
                    self.emit(line)
                    break
                self.emit(line if quoted else heredoc_line(line))
        self.heredocs = []


def heredoc_line(line):
    out = []
    i = 0
    while i < len(line):
        c = line[i]
        nxt = line[i + 1] if i + 1 < len(line) else ""
        if c == "%" and nxt in ESCAPED_IN_HEREDOC and nxt:
            out.append("%" if nxt == "%" else "\\" + nxt)
            i += 2
        elif c == "\\":
            out.append("\\\\")
            i += 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def translate_script(text):
    t = Translator(text)
    t.unquoted(top=True)
    return "".join(t.out)

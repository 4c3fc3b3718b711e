#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Texts the window shows that escape the translation system: an English sentence in a string
literal of the window's code that is not inside tr(), translate() or a QT_TRANSLATE_NOOP. A
literal the window never shows (a file's cell, a format, a command-line text) is marked with a
comment "Not shown:" (or "// not shown") on its line or one of the three above, which says why it
may stay English. The programs' command-line front ends, which only the terminal shows, are left
out whole.

usage: untranslated_texts.py SOURCE_DIR FILE_OR_FOLDER...
"""
import os
import re
import sys

# A word followed by a lower-case one: the mark of a sentence, not of a name ("DejaVu Sans").
SENTENCE = re.compile(r"[A-Za-z][a-z]+[,:;]? [a-z]{2,}")
# A style sheet: properties and their values.
STYLE = re.compile(r"(\s*[a-z-]+:\s*[^;:]+;?\s*)+")
LITERAL = re.compile(r'(?:u8|u|L)?"((?:[^"\\\n]|\\.)*)"')
# Calls whose texts are translated, and those whose texts only a developer reads.
TRANSLATED = re.compile(r"\b(?:tr|translate|QT_TRANSLATE_NOOP3?|QT_TR_NOOP|QT_TR_N_NOOP|"
                        r"static_assert|Q_ASSERT_X|qWarning|qDebug|qInfo|qCritical)\s*\(")


def without_comments(text):
    """The code with its comments blanked, lines and literals kept in place."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif text[i] == '"':
            m = LITERAL.match(text, i)
            out.append(m.group(0))
            i = m.end()
        elif text[i] == "'":
            m = re.compile(r"'(?:[^'\\\n]|\\.)*'").match(text, i)
            end = m.end() if m else i + 1
            out.append(text[i:end])
            i = end
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def translated_spans(code):
    """Where the arguments of the translating calls are: from each call's "(" to its ")"."""
    plain = LITERAL.sub(lambda m: '"' + "x" * (len(m.group(0)) - 2) + '"', code)
    spans = []
    for m in TRANSLATED.finditer(plain):
        depth = 0
        for i in range(m.end() - 1, len(plain)):
            depth += {"(": 1, ")": -1}.get(plain[i], 0)
            if depth == 0:
                spans.append((m.end(), i))
                break
    return spans


# Files whose texts only a terminal shows (KeptTable: only korvane-cli continues a table).
TERMINAL = {"main.cpp", "Translation.cpp", "WindowShots.cpp", "ViewShots.cpp", "KeptTable.cpp"}
NOT_SHOWN = re.compile(r"//\s*not shown", re.IGNORECASE)


def faults(path):
    text = open(path, encoding="utf-8").read()
    code = without_comments(text)
    lines = text.splitlines()
    spans = translated_spans(code)
    found = []
    for m in LITERAL.finditer(code):
        if not SENTENCE.search(m.group(1)) or STYLE.fullmatch(m.group(1)):
            continue
        line = code.count("\n", 0, m.start())
        marked = any(NOT_SHOWN.search(lines[i]) for i in range(max(0, line - 3), line + 1))
        if marked or any(a <= m.start() < b for a, b in spans):
            continue
        found.append(f"{path}:{line + 1}: \"{m.group(1)}\" is not passed through tr()")
    return found


def main():
    source = sys.argv[1]
    files = []
    for given in sys.argv[2:]:
        path = os.path.join(source, given)
        if os.path.isdir(path):
            files += sorted(os.path.join(path, f) for f in os.listdir(path)
                            if f.endswith((".cpp", ".h")) and f not in TERMINAL)
        else:
            files.append(path)
    found = [f for path in files for f in faults(path)]
    for f in found:
        print(os.path.relpath(f, source) if f.startswith(source) else f)
    return 1 if found else 0


sys.exit(main())

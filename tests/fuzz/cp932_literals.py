#!/usr/bin/env python3
"""Copies a source tree, writing each non-ASCII narrow literal as octal escapes of its CP932 bytes.

The game's targets are compiled with -fexec-charset=CP932 so that every quoted text is the
Shift-JIS the data uses. clang takes no such option, so the fuzz build compiles a copy of the
sources in which those literals already spell their CP932 bytes ("\\202\\240" for a hiragana a):
the program sees the same bytes either way. Only narrow literals without a prefix change;
u8"", u"", U"" and L"" literals, comments and ASCII text stay as they are.

usage: cp932_literals.py SOURCE_DIR DEST_DIR DIR...   (DIRs relative to SOURCE_DIR)
"""
import os
import shutil
import sys

EXTS = ('.cpp', '.h', '.c', '.inc', '.inl')


def encode(ch):
    # The MS variant of Shift-JIS, as iconv's CP932 writes it for the game.
    try:
        return ch.encode('cp932')
    except UnicodeEncodeError:
        if ch == '\u301c':  # WAVE DASH: iconv's CP932 writes it as the full-width tilde
            return b'\x81\x60'
        raise


def convert(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(text[i:j]); i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(text[i:j]); i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_') or text[i - 1] in '8uUL'):
            k = text.find('(', i + 2)
            delim = ')' + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append(text[i:j]); i = j
        elif c == '"' or c == "'":
            # The prefix decides: identifier characters right before the quote (u8, u, U, L).
            k = i
            while k > 0 and (text[k - 1].isalnum() or text[k - 1] == '_'):
                k -= 1
            prefix = text[k:i]
            narrow = prefix == ''
            j = i + 1
            body = []
            while j < n and text[j] != c:
                if text[j] == '\\':
                    body.append(text[j:j + 2]); j += 2
                elif ord(text[j]) > 127 and narrow:
                    body.append(''.join('\\%03o' % b for b in encode(text[j]))); j += 1
                else:
                    body.append(text[j]); j += 1
            out.append(c + ''.join(body) + c)
            i = j + 1
        else:
            out.append(c); i += 1
    return ''.join(out)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    for d in sys.argv[3:]:
        for root, _, files in os.walk(os.path.join(src, d)):
            rel = os.path.relpath(root, src)
            os.makedirs(os.path.join(dst, rel), exist_ok=True)
            for f in files:
                a, b = os.path.join(root, f), os.path.join(dst, rel, f)
                if f.endswith(EXTS):
                    with open(a, encoding='utf-8') as fh:
                        text = fh.read()
                    new = convert(text) if any(ord(ch) > 127 for ch in text) else text
                    old = None
                    if os.path.exists(b):
                        with open(b, encoding='utf-8') as fh:
                            old = fh.read()
                    if old != new:  # leave unchanged copies alone so that rebuilds stay small
                        with open(b, 'w', encoding='utf-8') as fh:
                            fh.write(new)
                elif not os.path.exists(b) or os.path.getmtime(a) > os.path.getmtime(b):
                    shutil.copy2(a, b)


if __name__ == '__main__':
    main()

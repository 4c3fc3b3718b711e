#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Chinese translation reads as Chinese: no ASCII space beside a Chinese character or
full-width punctuation inside a sentence (a text's leading and trailing spaces are the design's
places), and no command-line option or program command, which the window cannot take: its
advice names the window's own controls.

usage: chinese_text.py korvane_zh_CN.ts
"""
import re
import sys
import xml.etree.ElementTree as ET

CJK = "\u3000-\u303f\u4e00-\u9fff\uff00-\uffef"
SPACED = re.compile(f"[{CJK}] | [{CJK}]")
COMMAND = re.compile(r"(?<![A-Za-z0-9-])--[a-z]|korvane-cli")


def faults(path):
    found = []
    for message in ET.parse(path).iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        texts = [translation.text or ""] + [n.text or "" for n in translation.iter("numerusform")]
        for text in texts:
            if not re.search(f"[{CJK}]", text):
                continue
            sentence = text.strip(" ")
            if SPACED.search(sentence):
                found.append(f"a space beside Chinese in {text!r} (for {source!r})")
            if COMMAND.search(sentence):
                found.append(f"a command-line word in {text!r} (for {source!r})")
    return found


found = faults(sys.argv[1])
for f in found:
    print(f"{sys.argv[1]}: {f}")
sys.exit(1 if found else 0)

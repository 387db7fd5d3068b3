#!/usr/bin/env python3
"""Checks the typeset manual: a PDF whose pages carry every chapter, a
picture of every window that pictures.txt names, and nothing of the build
machine (that is the README's). Every picture must come from the
program's first start in a fresh Wine prefix, whose driver writes beside
each picture a record of its source, its size, whether the screen showed
all of the window, and the window's texts; no picture may show the
equipment that the tests make up.

usage: check_manual.py <RallimothManual.pdf> <pictures.txt> <pictures folder>
       check_manual.py --pictures <pictures.txt> <pictures folder>
(the second, the pictures alone, is the build's check before typesetting)
"""
import re
import sys
import zlib

# Chapter titles as they are set; compared without blanks (kerning splits
# the runs) and without "fi" (set as a ligature).
CHAPTERS = ["What you see", "Starting", "Playing and switching parts", "The drummers and their editors",
            "Styles, parts and templates", "Export", "Playing from a sequencer", "Options",
            "When there is no sound", "Messages", "Glossary", "Help"]
# What a musician looks up: each must be explained.
TERMS = ["Equipment database", "Stream provider", "Time base", "ZQi", "IDRC", "Xform",
         "Sound engine was not started.", "Can't load style set."]
# What the program does that a musician must know: a WAVE export's ring
# is folded into its start.
FACTS = ["ring of the last notes", "folded into its start"]
# The build machine's words.
BUILD_WORDS = ["./run.sh", "build machine", "Wine prefix"]
# The equipment the tests make up: their stream providers, synthesizers,
# ports, presets, filters and plug-in files are named "Test ..." (or
# "...Test..."), "... fixture" and so on, or by these names.
TEST_WORDS = re.compile(r"(?<![A-Za-z])[Tt]est|(?<=[a-z])Test|fixture|stand-in|crash_open|throw_open|bad_magic|"
                        r"no_main|Synth [ABC]\b|Port [AB]\b|\bWarm\b|Missing Provider|Other Stream")
# Names the tests give that a real text may hold within a longer one
# ("Default Preview"): only the whole text counts.
TEST_NAMES = {"Preview", "Chords", "Audio"}


def picture_entries(list_path):
    """The manual's pictures: (name, the first start's picture) a line."""
    entries = []
    for line in open(list_path):
        if line.strip() and not line.lstrip().startswith("#"):
            fields = line.split()
            if len(fields) != 2:
                sys.exit(f"{list_path}: a line names the picture and the first start's picture: {line!r}")
            entries.append(tuple(fields))
    return entries


def read_record(path):
    """A picture's record: its lines by key, the texts as a list."""
    record = {"text": []}
    for line in open(path, encoding="utf-8", errors="replace"):
        key, _, value = line.rstrip("\n").partition(" ")
        if key == "text":
            record["text"].append(value)
        else:
            record[key] = value
    return record


def check_pictures(list_path, folder):
    """Each picture's record: from the first start, the whole window, and
    no test's equipment among its texts. The pictures' sizes, by name."""
    sizes = {}
    failures = []
    for name, shot in picture_entries(list_path):
        try:
            record = read_record(f"{folder}/{name}.txt")
        except OSError:
            failures.append(f"{name}: no record of where its picture comes from")
            continue
        if record.get("run") != "first start" or record.get("picture") != shot:
            failures.append(f"{name}: not the first start's picture {shot} ({record.get('picture')}, "
                            f"{record.get('run')})")
        if record.get("screen") != "whole":
            failures.append(f"{name}: the screen did not show all of the window")
        shown = [t for t in record["text"] if TEST_WORDS.search(t) or t.strip() in TEST_NAMES]
        if shown:
            failures.append(f"{name}: shows a test's equipment: {shown}")
        width, height = (int(v) for v in record.get("size", "0 0").split())
        sizes[name] = (width, height)
    if failures:
        sys.exit("the manual's pictures:\n  " + "\n  ".join(failures))
    return sizes


def page_texts(data):
    """The text shown by every content stream, kerning runs joined."""
    texts = []
    for match in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
        raw = match.group(1)
        try:
            raw = zlib.decompress(raw)
        except zlib.error:
            pass
        runs = re.findall(rb"\[(.*?)\]\s*TJ|\((.*?)\)\s*Tj", raw, re.S)
        line = []
        for array, single in runs:
            parts = re.findall(rb"\(((?:\\.|[^\\)])*)\)|(-?\d+(?:\.\d+)?)", array) if array else [(single, b"")]
            for text, kern in parts:
                if text:
                    line.append(re.sub(rb"\\(.)", rb"\1", text).decode("latin-1"))
                elif kern and float(kern) < -200:
                    line.append(" ")  # a gap wide enough to be a blank
            line.append(" ")
        texts.append("".join(line))
    return texts


def main():
    if sys.argv[1] == "--pictures":
        sizes = check_pictures(sys.argv[2], sys.argv[3])
        print(f"{len(sizes)} pictures, each from the first start, none with a test's equipment")
        return
    sizes = check_pictures(sys.argv[2], sys.argv[3])
    data = open(sys.argv[1], "rb").read()
    if not data.startswith(b"%PDF-"):
        sys.exit("not a PDF file")
    pages = len(re.findall(rb"/Type\s*/Page\b", data))
    if pages < 2:
        sys.exit(f"{pages} pages; the manual has at least two")
    text = re.sub(r"\s+", "", "".join(page_texts(data)))
    missing = [c for c in CHAPTERS + TERMS + FACTS if c.replace(" ", "") not in text]
    if missing:
        sys.exit(f"chapters or terms missing: {missing}\n{text[:400]}")
    build = [w for w in BUILD_WORDS if w.replace(" ", "") in text]
    if build:
        sys.exit(f"the manual speaks of the build machine: {build}")
    pictures = list(sizes)
    # Each picture is its own image, of its window's size.
    images = []
    for head in re.findall(rb"\d+\s+\d+\s+obj\s*<<(.*?)>>\s*stream", data, re.S):
        if re.search(rb"/Subtype\s*/Image\b", head):
            size = [re.search(rb"/" + key + rb"\s+(\d+)", head) for key in (b"Width", b"Height")]
            images.append(tuple(int(m.group(1)) if m else 0 for m in size))
    if len(images) != len(pictures):
        sys.exit(f"{len(images)} images in the manual, {len(pictures)} pictures expected ({pictures})")
    small = [(w, h) for w, h in images if w < 150 or h < 80]
    if small:
        sys.exit(f"images too small to be windows: {small}")
    if sorted(images) != sorted(sizes.values()):
        sys.exit(f"the images {sorted(images)} are not the first start's pictures {sorted(sizes.values())}")
    print(f"{pages} pages, every chapter present, {len(images)} pictures")


if __name__ == "__main__":
    main()

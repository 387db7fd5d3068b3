#!/usr/bin/env python3
"""Checks the first part of the starter style as the first start exported
it: the style file (read here on its own: "QN32", the tempo as a float,
then each part's length in measures first) gives the part's length and
tempo; the exported MIDI file must carry that tempo, and both files must
hold what part_result_check.py asks of a part's result, the WAVE at the
48 kHz chosen in the first-time set-up.

usage: check_first_part.py <Starter.qns> <MIDI file> <WAVE file>
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "files", "tests"))
from part_result_check import check_result, measure_notes  # noqa: E402

RATE = 48000


def first_part(style_path):
    """The style's tempo and its first part's length."""
    with open(style_path, "rb") as style:
        head = style.read(12)
    if len(head) < 12 or head[:4] != b"QN32":
        sys.exit(f"{style_path} is no style file")
    tempo, length = struct.unpack("<fi", head[4:12])
    return tempo, length


def main():
    style, midi, wave = sys.argv[1:4]
    tempo, length = first_part(style)
    if not 1 <= length <= 8:
        sys.exit(f"the style's first part has {length} measures")
    failures, summary = check_result(midi, wave, length, "part 1", rate=RATE)
    _, song = measure_notes(midi, length)
    tempos = [m.tempo for t in song.tracks for m in t if m.type == "set_tempo"]
    if not tempos or abs(60e6 / tempos[0] - tempo) > 0.01:
        failures.append(f"the MIDI file's tempo {tempos} is not the style's {tempo} beats a minute")
    print(summary)
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

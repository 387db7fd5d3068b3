#!/usr/bin/env python3
"""Checks what starter_parts_writer wrote for the twelve starter parts,
with readers of its own (mido for the MIDI files, the wave module for the
WAVE files):
- the loop-slice drummer alone plays notes in every measure of the part;
- the fill drummers alone play notes in each of their fill measures;
- the part's result holds what part_result_check.py asks of an exported
  result (notes in every measure, tracks that end at the part's end, a
  WAVE of the part's length that sounds in every measure) and lasts the
  part at the style's tempo.

usage: starter_parts_check.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "files", "tests"))
from part_result_check import check_result, measure_notes  # noqa: E402


def main():
    folder = sys.argv[1]
    failures = []
    parts = [line.split() for line in open(f"{folder}/parts.txt") if line.strip()]
    if len(parts) != 12:
        failures.append(f"{len(parts)} parts written, 12 expected")
    for number, length, tempo, fill1, fill2 in parts:
        number, length, tempo = int(number), int(length), float(tempo)
        fills = sorted({int(fill1), int(fill2)})
        name = f"part {number}"
        stem = f"{folder}/part{number:02d}"
        measure_seconds = 4 * 60.0 / tempo

        loops, _ = measure_notes(f"{stem}_loops.mid", length)
        if 0 in loops:
            failures.append(f"{name}: the loop-slice drummer plays nothing in measures "
                            f"{[m + 1 for m, n in enumerate(loops) if n == 0]} of {length} ({loops})")
        fill_notes, _ = measure_notes(f"{stem}_fills.mid", length)
        for m in fills:
            if not 1 <= m <= length or fill_notes[m - 1] == 0:
                failures.append(f"{name}: no fill in its fill measure {m} of {length} ({fill_notes})")

        result_failures, summary = check_result(f"{stem}.mid", f"{stem}.wav", length, name)
        failures += result_failures
        _, song = measure_notes(f"{stem}.mid", length)
        if abs(song.length - length * measure_seconds) > 0.01:
            failures.append(f"{name}: the MIDI file lasts {song.length:.3f} s, the part "
                            f"{length * measure_seconds:.3f} s")
        print(f"{summary}, loop notes {loops}, fill notes {fill_notes}")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

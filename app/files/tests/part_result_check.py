"""Checks of a part's result as Export MIDI and Export Audio write it, with
readers of their own (mido for the MIDI file, the wave module for the WAVE
file):
- the result plays notes in every measure of the part;
- every track of the MIDI file ends at the part's end (its measures times
  the meter, in ticks), not at its last note, and none holds polyphonic
  aftertouch;
- the WAVE file lasts the part to the frame at the MIDI file's tempo, no
  hit starts in its last 50 ms (the ring is folded into the start), and it
  sounds in every measure.

Used by the starter style's check and by the first-start test.
"""
import sys
import wave
from array import array

import mido


def measure_ticks(song):
    """Ticks of a measure by the file's first meter (4/4 without one)."""
    meter = next((m for t in song.tracks for m in t if m.type == "time_signature"), None)
    numerator, denominator = (meter.numerator, meter.denominator) if meter else (4, 4)
    return numerator * song.ticks_per_beat * 4 // denominator


def measure_notes(path, measures):
    """Note-ons per measure of a file, and the file."""
    song = mido.MidiFile(path)
    per_measure = [0] * measures
    ticks = measure_ticks(song)
    for track in song.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0:
                m = tick // ticks
                if 0 <= m < measures:
                    per_measure[m] += 1
    return per_measure, song


def track_ends(song):
    """The tick at which each track's end-of-track event stands."""
    return [sum(m.time for m in track) for track in song.tracks]


def read_wave(path):
    """The frames of a 16-bit WAVE file: samples, channels and rate."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: {8 * w.getsampwidth()} bits, 16 expected")
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    return samples, channels, rate


def peak(samples, channels, first, last):
    chunk = samples[first * channels:last * channels]
    return max((abs(s) for s in chunk), default=0) / 32768.0


def measure_peaks(samples, channels, rate, measures, measure_seconds):
    """The loudest sample of every measure, as a part of full scale."""
    frames = len(samples) // channels
    return [peak(samples, channels, int(m * measure_seconds * rate),
                 min(frames, int((m + 1) * measure_seconds * rate))) for m in range(measures)]


def onsets_in_last(samples, channels, rate, seconds):
    """Where a hit starts in the last seconds of the sound: a 5 ms window
    three times as loud as the loudest of the four before it."""
    window = rate // 200
    frames = len(samples) // channels
    levels = [peak(samples, channels, f, f + window) for f in range(0, frames - window + 1, window)]
    first = max(4, len(levels) - int(seconds * 200))
    return [i * window / rate for i in range(first, len(levels))
            if levels[i] > 0.05 and levels[i] > 3 * max(levels[i - 4:i])]


def check_result(midi_path, wave_path, measures, name, rate=None):
    """The failures of a part's exported result (empty when it holds what it
    should) and a line that tells what it holds."""
    failures = []
    notes, song = measure_notes(midi_path, measures)
    if 0 in notes:
        failures.append(f"{name}: the result is silent in a measure ({notes})")
    part_ticks = measures * measure_ticks(song)
    ends = track_ends(song)
    if any(end != part_ticks for end in ends):
        failures.append(f"{name}: the MIDI tracks end at ticks {ends}, the part at {part_ticks}")
    touches = [m for t in song.tracks for m in t if m.type == "polytouch"]
    if touches:
        failures.append(f"{name}: polyphonic aftertouch nobody played: {touches[0]}")

    samples, channels, wave_rate = read_wave(wave_path)
    if rate is not None and wave_rate != rate:
        failures.append(f"{name}: the WAVE runs at {wave_rate} Hz, {rate} expected")
    frames = len(samples) // channels
    # The part's length to the frame, from the MIDI file's own tempo.
    tempos = [m.tempo for t in song.tracks for m in t if m.type == "set_tempo"]
    if not tempos:
        return failures + [f"{name}: the MIDI file holds no tempo"], ""
    quarter = tempos[0] / 1e6
    quarters = part_ticks / song.ticks_per_beat
    part_frames = quarters * quarter * wave_rate
    if abs(frames - part_frames) >= 1:
        failures.append(f"{name}: the WAVE has {frames} frames, the part {part_frames:.1f}")
    late = onsets_in_last(samples, channels, wave_rate, 0.05)
    if late:
        failures.append(f"{name}: a hit starts in the WAVE's last 50 ms (at {late[0]:.3f} s)")
    peaks = measure_peaks(samples, channels, wave_rate, measures, quarters / measures * quarter)
    if min(peaks) < 0.01:
        failures.append(f"{name}: the WAVE is silent in a measure (peaks "
                        f"{', '.join(f'{p:.3f}' for p in peaks)})")
    summary = (f"{name}: {measures} measures, notes {notes}, tracks end at {ends}, {frames} frames at "
               f"{wave_rate} Hz, WAVE peaks {', '.join(f'{p:.2f}' for p in peaks)}")
    return failures, summary

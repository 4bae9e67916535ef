"""Just enough of a Standard MIDI File reader to check what abc2midi wrote.

The bake needs three facts from a score's MIDI file before it renders it:
the tempo map, the metre, and when the first and last notes sound. Only
those events are decoded; everything else is skipped by its length.
"""

import struct


class MidiError(Exception):
    pass


class MidiFile:
    def __init__(self, division, tempos, time_signatures, notes):
        self.division = division  # ticks per quarter note
        self.tempos = tempos  # [(tick, microseconds per quarter)]
        self.time_signatures = time_signatures  # [(tick, numerator, denominator)]
        self.notes = notes  # [(on_tick, off_tick, channel, key, velocity)]

    def first_note_tick(self):
        return min(n[0] for n in self.notes) if self.notes else None

    def last_note_on_tick(self):
        return max(n[0] for n in self.notes) if self.notes else None

    def last_note_off_tick(self):
        return max(n[1] for n in self.notes) if self.notes else None


def _read_varlen(data, pos):
    value = 0
    while True:
        if pos >= len(data):
            raise MidiError("variable-length number runs past the end of a track")
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, pos


def _parse_track(data, tempos, time_signatures, notes):
    pos = 0
    tick = 0
    status = None
    sounding = {}  # (channel, key) -> [(on_tick, velocity)]
    while pos < len(data):
        delta, pos = _read_varlen(data, pos)
        tick += delta
        if pos >= len(data):
            raise MidiError("track ends inside an event")
        byte = data[pos]
        if byte == 0xFF:
            kind = data[pos + 1]
            length, pos = _read_varlen(data, pos + 2)
            body = data[pos : pos + length]
            pos += length
            if kind == 0x51 and length == 3:
                tempos.append((tick, (body[0] << 16) | (body[1] << 8) | body[2]))
            elif kind == 0x58 and length >= 2:
                time_signatures.append((tick, body[0], 1 << body[1]))
            elif kind == 0x2F:
                break
            continue
        if byte in (0xF0, 0xF7):
            length, pos = _read_varlen(data, pos + 1)
            pos += length
            continue
        if byte & 0x80:
            status = byte
            pos += 1
        elif status is None:
            raise MidiError("running status without a status byte")
        kind = status & 0xF0
        channel = status & 0x0F
        size = 1 if kind in (0xC0, 0xD0) else 2
        args = data[pos : pos + size]
        pos += size
        if kind == 0x90 and args[1] > 0:
            sounding.setdefault((channel, args[0]), []).append((tick, args[1]))
        elif kind == 0x80 or (kind == 0x90 and args[1] == 0):
            stack = sounding.get((channel, args[0]))
            if stack:
                on_tick, velocity = stack.pop(0)
                notes.append((on_tick, tick, channel, args[0], velocity))
    for (channel, key), stack in sounding.items():
        for on_tick, velocity in stack:
            notes.append((on_tick, tick, channel, key, velocity))


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd":
        raise MidiError(f"{path}: not a MIDI file")
    header_len = struct.unpack(">I", data[4:8])[0]
    _, track_count, division = struct.unpack(">HHH", data[8:14])
    if division & 0x8000:
        raise MidiError(f"{path}: SMPTE time division is not supported")
    pos = 8 + header_len
    tempos, time_signatures, notes = [], [], []
    for _ in range(track_count):
        if data[pos : pos + 4] != b"MTrk":
            raise MidiError(f"{path}: track chunk missing")
        length = struct.unpack(">I", data[pos + 4 : pos + 8])[0]
        _parse_track(data[pos + 8 : pos + 8 + length], tempos, time_signatures, notes)
        pos += 8 + length
    tempos.sort()
    time_signatures.sort()
    notes.sort()
    return MidiFile(division, tempos, time_signatures, notes)

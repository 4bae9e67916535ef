#!/usr/bin/python3
"""Bakes one ABC score into a loudness-matched Ogg Vorbis file, or writes the manifest.

    bake_music.py piece --kind stage|loop|effect --id ID --score X.abc --out X.ogg ...
    bake_music.py manifest --out manifest.json META.json...

A piece goes abc2midi -> checks on the MIDI file -> FluidSynth (32-bit float,
so no dither noise and the same bytes every time) -> alignment and length ->
loudness -> oggenc. The build runs one `piece` per score, in parallel, and
rebakes a piece only when its score, its command line or this script changes.
"""

import argparse
import fractions
import json
import os
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio  # noqa: E402
import smf  # noqa: E402


class BakeError(Exception):
    pass


# FluidSynth writes exact zeros until the first voice starts; anything above
# this is the first note's attack.
SILENCE = 1e-6

# abc2midi and FluidSynth together delay the first note by a few milliseconds
# (one MIDI tick plus the synth's block). More than this means the score itself
# starts late, which the staircase cannot follow.
MAX_TOOL_DELAY_SECONDS = 0.02

PEAK_CEILING = 10.0 ** (-1.0 / 20.0)  # -1 dBFS leaves room for the Vorbis encoder's overshoot


def log(piece_id, text):
    print(f"music-bake [{piece_id}] {text}", flush=True)


def run_tool(args, what):
    try:
        result = subprocess.run(args, capture_output=True, text=True, check=False)
    except FileNotFoundError:
        raise BakeError(f"{what}: program not found: {args[0]}")
    if result.returncode != 0:
        raise BakeError(f"{what} failed ({result.returncode}): {result.stdout}{result.stderr}".strip())
    return result.stdout + result.stderr


def score_to_midi(opts, midi_path):
    output = run_tool([opts.abc2midi, opts.score, "-o", midi_path], "abc2midi")
    # abc2midi reports bars of the wrong length and unknown symbols as warnings and
    # still writes a file; a score with such a slip would put every later beat in the
    # wrong place, so the bake refuses it.
    problems = [line.strip() for line in output.splitlines() if line.strip().startswith(("Warning", "Error"))]
    if problems:
        raise BakeError(f"{opts.score}: abc2midi reported problems:\n  " + "\n  ".join(problems))
    if not os.path.exists(midi_path):
        raise BakeError(f"{opts.score}: abc2midi wrote no MIDI file")


def check_midi(opts, midi):
    if not midi.notes:
        raise BakeError(f"{opts.score}: the score has no notes")
    first = midi.first_note_tick()
    if first > midi.division // 48:
        raise BakeError(
            f"{opts.score}: first note at tick {first}; the music must sound on beat 0 "
            f"(no rest or pickup before the first bar)"
        )
    if opts.kind == "effect":
        return
    wanted_tempo = round(60_000_000 / opts.bpm)
    tempos = {t for _, t in midi.tempos} or {500_000}
    if tempos != {wanted_tempo}:
        found = ", ".join(f"{60_000_000 / t:.3f}" for t in sorted(tempos))
        raise BakeError(f"{opts.score}: tempo {found} BPM, the stage needs exactly {opts.bpm} (Q:1/4={opts.bpm})")
    metres = {(n, d) for _, n, d in midi.time_signatures}
    if metres != {(4, 4)}:
        raise BakeError(f"{opts.score}: metre {sorted(metres)}, the staircase needs 4/4 throughout")
    music_ticks = opts.bars * 4 * midi.division
    last_on = midi.last_note_on_tick()
    if last_on >= music_ticks:
        bar = last_on // (4 * midi.division) + 1
        raise BakeError(f"{opts.score}: a note starts in bar {bar}, past the {opts.bars} bars of the stage")
    last_off = midi.last_note_off_tick()
    if opts.kind == "stage" and last_off <= music_ticks - 4 * midi.division:
        bar = last_off // (4 * midi.division) + 1
        raise BakeError(f"{opts.score}: the music stops in bar {bar}, the stage lasts {opts.bars} bars")
    # abc2midi ends each note a tick early, so a note that fills the last bar ends one
    # tick short of the end; anything held past the end would be cut by the trim.
    if opts.kind == "stage" and last_off > music_ticks + midi.division // 8:
        raise BakeError(f"{opts.score}: a note is held past the end of bar {opts.bars}")


def render(opts, midi_path, wav_path):
    run_tool(
        [
            opts.fluidsynth, "-ni", "-q", "-F", wav_path, "-r", str(opts.rate), "-O", "float", "-T", "wav",
            "-g", str(opts.synth_gain), opts.soundfont, midi_path,
        ],
        "fluidsynth",
    )
    rate, samples = audio.read_wav(wav_path)
    if rate != opts.rate:
        raise BakeError(f"fluidsynth rendered at {rate} Hz instead of {opts.rate}")
    return samples


def align_start(opts, samples):
    delay = audio.first_sound(samples, SILENCE)
    if delay is None:
        raise BakeError(f"{opts.score}: the rendering is silent (missing soundfont program?)")
    if delay > MAX_TOOL_DELAY_SECONDS * opts.rate:
        raise BakeError(f"{opts.score}: the first note sounds {delay / opts.rate * 1000:.1f} ms late")
    return samples[delay:], delay


def music_frames(opts):
    # Beats of a whole-number tempo are rarely a whole number of samples (170 BPM is
    # 15564.7 samples a beat), so the length is computed as an exact fraction.
    return round(fractions.Fraction(opts.bars * 4 * 60 * opts.rate, 1) / fractions.Fraction(str(opts.bpm)))


def shape(opts, samples):
    """Cuts the rendering to its final length; returns (samples, loop end or None)."""
    rate = opts.rate
    if opts.kind == "effect":
        # Effects are short interface sounds from the middle of the screen:
        # one channel holds them, at half the memory of the decoded clips
        # every screen keeps loaded.
        samples = samples.mean(axis=1, keepdims=True)
        level = abs(samples).max(axis=1)
        audible = (level >= level.max() * 10 ** (-60 / 20)).nonzero()[0]
        end = min(samples.shape[0], audible[-1] + 1 + int(0.02 * rate), int(opts.max_seconds * rate))
        return audio.fade_out(samples[:end], rate, min(0.05, end / rate / 4)), None
    frames = music_frames(opts)
    if opts.kind == "loop":
        return audio.fold_loop(samples, frames), frames
    total = frames + int(round(opts.release * rate))
    out = audio.np.zeros((total, samples.shape[1]))
    count = min(total, samples.shape[0])
    out[:count] = samples[:count]
    # The fade stays inside the release, so the music itself is never touched.
    return audio.fade_out(out, rate, min(0.5, opts.release / 2)), None


def match_loudness(opts, samples):
    measure = audio.max_momentary_loudness if opts.kind == "effect" else audio.integrated_loudness
    target = opts.target_lufs + opts.level_db
    out = samples
    loudness = measure(out, opts.rate)
    limiter_gain = 1.0
    # Gain shifts the loudness exactly, so it is measured again only after the
    # limiter has had to act (which lowers it a little); two rounds bring it back.
    for _ in range(3):
        out, limiter_gain = audio.limit(out * 10 ** ((target - loudness) / 20), opts.rate, PEAK_CEILING)
        if limiter_gain >= 1.0:
            loudness = target
            break
        loudness = measure(out, opts.rate)
        if abs(loudness - target) < 0.1:
            break
    return out, loudness, limiter_gain


def encode(opts, wav_path, samples):
    audio.write_wav16(wav_path, opts.rate, samples)
    tmp = opts.out + ".tmp"
    serial = zlib.crc32(opts.id.encode()) & 0x7FFFFFFF  # fixed stream serial: same input, same bytes
    args = [opts.oggenc, "-Q", "-q", str(opts.quality), "-s", str(serial), "-o", tmp]
    if opts.title:
        args += ["-c", f"TITLE={opts.title}"]
    run_tool(args + [wav_path], "oggenc")
    os.replace(tmp, opts.out)


def bake_piece(opts):
    started = time.monotonic()
    work = os.path.join(opts.work, opts.id)
    os.makedirs(work, exist_ok=True)
    os.makedirs(os.path.dirname(os.path.abspath(opts.out)), exist_ok=True)
    midi_path = os.path.join(work, "score.mid")
    score_to_midi(opts, midi_path)
    check_midi(opts, smf.read(midi_path))
    samples = render(opts, midi_path, os.path.join(work, "render.wav"))
    samples, delay = align_start(opts, samples)
    samples, loop_end = shape(opts, samples)
    samples, loudness, limiter_gain = match_loudness(opts, samples)
    encode(opts, os.path.join(work, "final.wav"), samples)
    meta = {
        "id": opts.id,
        "kind": opts.kind,
        "file": opts.file,
        "title": opts.title,
        "sample_rate": opts.rate,
        "channels": int(samples.shape[1]),
        "samples": int(samples.shape[0]),
        "seconds": round(samples.shape[0] / opts.rate, 4),
        "loudness_lufs": round(loudness, 2),
        "peak": round(float(abs(samples).max()), 4),
        "trimmed_delay_samples": int(delay),
        "limiter_min_gain": round(limiter_gain, 3),
    }
    if opts.kind != "effect":
        meta.update({"bpm": opts.bpm, "bars": opts.bars, "beats": opts.bars * 4, "music_samples": music_frames(opts)})
    if opts.stage is not None:
        meta["stage"] = opts.stage
    if opts.name:
        meta["name"] = opts.name
    if loop_end is not None:
        meta.update({"loop": "whole file", "loop_start": 0, "loop_end": loop_end})
    with open(opts.meta + ".tmp", "w") as f:
        json.dump(meta, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(opts.meta + ".tmp", opts.meta)
    log(
        opts.id,
        f"{opts.file}: {meta['seconds']:.3f} s, {loudness:.2f} LUFS, peak {meta['peak']:.3f}, "
        f"start trimmed {delay} samples, {time.monotonic() - started:.1f} s",
    )


def write_manifest(opts):
    metas = []
    for path in opts.metas:
        with open(path) as f:
            metas.append(json.load(f))
    tracks = sorted((m for m in metas if m["kind"] == "stage"), key=lambda m: m["stage"])
    stages = [m["stage"] for m in tracks]
    if len(set(stages)) != len(stages):
        raise BakeError(f"two scores are baked for the same stage: {stages}")
    loops = [m for m in metas if m["kind"] == "loop"]
    effects = sorted((m for m in metas if m["kind"] == "effect"), key=lambda m: m["name"])
    keep = ("file", "title", "bpm", "bars", "beats", "samples", "music_samples", "seconds", "loudness_lufs")
    manifest = {
        "sample_rate": opts.rate,
        "loudness_lufs": opts.target_lufs,
        "tracks": [dict({"stage": m["stage"]}, **{k: m[k] for k in keep}) for m in tracks],
        "title": {
            k: loops[0][k]
            for k in ("file", "title", "bpm", "bars", "samples", "seconds", "loop", "loop_start", "loop_end")
        }
        if loops
        else None,
        "effects": {m["name"]: {"file": m["file"], "samples": m["samples"], "seconds": m["seconds"]} for m in effects},
    }
    tmp = opts.out + ".tmp"
    with open(tmp, "w") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(tmp, opts.out)
    print(f"music-bake: manifest with {len(tracks)} tracks, {len(loops)} title loop, {len(effects)} effects", flush=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    piece = sub.add_parser("piece")
    piece.add_argument("--kind", choices=("stage", "loop", "effect"), required=True)
    piece.add_argument("--id", required=True)
    piece.add_argument("--score", required=True)
    piece.add_argument("--out", required=True)
    piece.add_argument("--file", required=True, help="path of the output under the music folder, for the manifest")
    piece.add_argument("--meta", required=True)
    piece.add_argument("--work", required=True)
    piece.add_argument("--title", default="")
    piece.add_argument("--name", default="")
    piece.add_argument("--stage", type=int)
    piece.add_argument("--bpm", type=float, default=120.0)
    piece.add_argument("--bars", type=int, default=0)
    piece.add_argument("--release", type=float, default=1.5)
    piece.add_argument("--max-seconds", type=float, default=4.0)
    piece.add_argument("--rate", type=int, default=44100)
    piece.add_argument("--target-lufs", type=float, default=-16.0)
    piece.add_argument("--level-db", type=float, default=0.0)
    piece.add_argument("--quality", type=float, default=4.0)
    piece.add_argument("--synth-gain", type=float, default=0.4)
    piece.add_argument("--soundfont", required=True)
    piece.add_argument("--abc2midi", default="abc2midi")
    piece.add_argument("--fluidsynth", default="fluidsynth")
    piece.add_argument("--oggenc", default="oggenc")
    manifest = sub.add_parser("manifest")
    manifest.add_argument("--out", required=True)
    manifest.add_argument("--rate", type=int, default=44100)
    manifest.add_argument("--target-lufs", type=float, default=-16.0)
    manifest.add_argument("metas", nargs="+")
    opts = parser.parse_args(argv)
    try:
        if opts.command == "piece":
            if opts.kind == "stage" and not 0 <= opts.release <= 2.0:
                raise BakeError(f"release {opts.release} s: a stage track may ring on for at most 2 s")
            if opts.kind != "effect" and (opts.bars <= 0 or opts.bpm <= 0):
                raise BakeError("--bars and --bpm must be positive")
            bake_piece(opts)
        else:
            write_manifest(opts)
    except (BakeError, smf.MidiError, audio.AudioError) as e:
        print(f"music-bake: error: {e}", file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

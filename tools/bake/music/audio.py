"""Sample-level work of the music bake: WAV files, loudness, limiting, fades.

Everything here is plain numpy so that the bake needs nothing beyond the
Debian packages the build already installs.
"""

import struct
import wave

import numpy as np


class AudioError(Exception):
    pass


def read_wav(path):
    """Returns (rate, samples[frames, channels] as float64) for PCM or float WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise AudioError(f"{path}: not a WAV file")
    pos = 12
    fmt = None
    while pos + 8 <= len(data):
        chunk = data[pos : pos + 4]
        size = struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        body = data[pos + 8 : pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:
                # WAVE_FORMAT_EXTENSIBLE keeps the real format in its sub-format GUID.
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif chunk == b"data":
            if fmt is None:
                raise AudioError(f"{path}: data before fmt chunk")
            tag, channels, rate, _, _, bits = fmt
            if tag == 3 and bits == 32:
                samples = np.frombuffer(body, dtype="<f4").astype(np.float64)
            elif tag == 1 and bits == 16:
                samples = np.frombuffer(body, dtype="<i2").astype(np.float64) / 32768.0
            else:
                raise AudioError(f"{path}: unsupported WAV format {tag}/{bits} bit")
            frames = len(samples) // channels
            return rate, samples[: frames * channels].reshape(frames, channels)
        pos += 8 + size + (size & 1)
    raise AudioError(f"{path}: no data chunk")


def write_wav16(path, rate, samples):
    """16-bit PCM, rounded without dither so that the same input gives the same bytes."""
    pcm = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(samples.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def _biquad_response(b, a, omega):
    z1 = np.exp(-1j * omega)
    z2 = z1 * z1
    return (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2)


def k_weighting_coefficients(rate):
    """The two biquads of the K-weighting curve (shelf, then high-pass) for any rate."""
    gain_db, q, fc = 3.999843853973347, 0.7071752369554196, 1681.974450955533
    a_lin = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * np.pi * fc / rate
    alpha = np.sin(w0) / (2.0 * q)
    cw = np.cos(w0)
    sa = 2.0 * np.sqrt(a_lin) * alpha
    shelf_b = [
        a_lin * ((a_lin + 1) + (a_lin - 1) * cw + sa),
        -2 * a_lin * ((a_lin - 1) + (a_lin + 1) * cw),
        a_lin * ((a_lin + 1) + (a_lin - 1) * cw - sa),
    ]
    shelf_a = [(a_lin + 1) - (a_lin - 1) * cw + sa, 2 * ((a_lin - 1) - (a_lin + 1) * cw), (a_lin + 1) - (a_lin - 1) * cw - sa]
    q, fc = 0.5003270373238773, 38.13547087602444
    w0 = 2.0 * np.pi * fc / rate
    alpha = np.sin(w0) / (2.0 * q)
    cw = np.cos(w0)
    hp_b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
    hp_a = [1 + alpha, -2 * cw, 1 - alpha]
    return (shelf_b, shelf_a), (hp_b, hp_a)


def k_weight(samples, rate):
    """Filters every channel through the K-weighting curve.

    The two biquads are applied in the frequency domain (one FFT of the whole
    signal with a second of zero padding, so the decaying response does not
    wrap round); a sample-by-sample recursion in Python would take far longer
    than the rest of the bake.
    """
    frames = samples.shape[0]
    size = 1 << int(np.ceil(np.log2(frames + rate)))
    omega = 2.0 * np.pi * np.arange(size // 2 + 1) / size
    response = np.ones_like(omega, dtype=np.complex128)
    for b, a in k_weighting_coefficients(rate):
        response *= _biquad_response(b, a, omega)
    spectrum = np.fft.rfft(samples, n=size, axis=0)
    return np.fft.irfft(spectrum * response[:, None], n=size, axis=0)[:frames]


def _block_powers(weighted, rate, block_seconds, overlap):
    block = int(round(block_seconds * rate))
    hop = int(round(block * (1.0 - overlap)))
    energy = np.concatenate([np.zeros((1, weighted.shape[1])), np.cumsum(weighted**2, axis=0)])
    if weighted.shape[0] < block:
        # A sound shorter than one block is measured over its whole length.
        return np.array([energy[-1].sum() / max(1, weighted.shape[0])])
    starts = np.arange(0, weighted.shape[0] - block + 1, hop)
    per_channel = (energy[starts + block] - energy[starts]) / block
    return per_channel.sum(axis=1)


def _to_lufs(power):
    return -0.691 + 10.0 * np.log10(np.maximum(power, 1e-20))


def integrated_loudness(samples, rate):
    """Gated programme loudness in LUFS (400 ms blocks, absolute and relative gates)."""
    powers = _block_powers(k_weight(samples, rate), rate, 0.4, 0.75)
    gated = powers[_to_lufs(powers) > -70.0]
    if gated.size == 0:
        return -70.0
    relative = _to_lufs(gated.mean()) - 10.0
    gated = gated[_to_lufs(gated) > relative]
    return float(_to_lufs(gated.mean()))


def max_momentary_loudness(samples, rate):
    """Loudest 400 ms of a sound: how loud a short effect is heard."""
    powers = _block_powers(k_weight(samples, rate), rate, 0.4, 0.9)
    return float(_to_lufs(powers.max()))


def limit(samples, rate, ceiling, attack_seconds=0.003, release_seconds=0.12):
    """Look-ahead peak limiter: keeps |x| at or below ceiling without hard clipping.

    The gain is computed per block of 32 frames, which keeps the work in
    numpy; the look-ahead window is wider than a block so that the gain is
    already down when the peak arrives.
    """
    block = 32
    frames = samples.shape[0]
    padded = np.zeros((((frames + block - 1) // block) * block, samples.shape[1]))
    padded[:frames] = samples
    peaks = np.abs(padded).reshape(-1, block * samples.shape[1]).max(axis=1)
    wanted = np.minimum(1.0, ceiling / np.maximum(peaks, 1e-12))
    if wanted.min() >= 1.0:
        return samples, 1.0
    ahead = max(1, int(np.ceil(attack_seconds * rate / block)))
    held = wanted.copy()
    for shift in range(1, ahead + 1):
        held[:-shift] = np.minimum(held[:-shift], wanted[shift:])
    # Release: the gain recovers slowly (one pole), but never rises above what a peak needs.
    coeff = np.exp(-block / (release_seconds * rate))
    gain = np.empty_like(held)
    current = 1.0
    for i, target in enumerate(held):
        current = target if target < current else target + (current - target) * coeff
        gain[i] = current
    # Interpolate per frame from block centres, then take the lower of both neighbours so
    # that interpolation never lets a peak through.
    centres = (np.arange(gain.size) + 0.5) * block
    per_frame = np.interp(np.arange(padded.shape[0]), centres, gain)
    per_frame = np.minimum(per_frame, np.repeat(held, block))
    out = padded * per_frame[:, None]
    return out[:frames], float(gain.min())


def fade_out(samples, rate, seconds):
    """Raised-cosine fade to silence over the last `seconds`, so the file ends without a click."""
    count = min(samples.shape[0], int(round(seconds * rate)))
    if count <= 0:
        return samples
    ramp = 0.5 * (1.0 + np.cos(np.linspace(0.0, np.pi, count)))
    out = samples.copy()
    out[-count:] *= ramp[:, None]
    return out


def first_sound(samples, threshold):
    """Index of the first frame whose level reaches `threshold` (absolute), or None."""
    level = np.abs(samples).max(axis=1)
    hits = np.nonzero(level >= threshold)[0]
    return int(hits[0]) if hits.size else None


def fold_loop(samples, loop_frames):
    """Wraps everything past the loop end back onto its start.

    Played in a loop, each pass hears the previous pass's ringing notes and
    reverb over its own beginning; adding the tail onto the start makes the
    file's last frame run straight into its first.
    """
    out = np.zeros((loop_frames, samples.shape[1]))
    for start in range(0, samples.shape[0], loop_frames):
        piece = samples[start : start + loop_frames]
        out[: piece.shape[0]] += piece
    return out

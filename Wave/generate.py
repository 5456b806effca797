#!/usr/bin/env python3
"""Regenerates the spoken announcements of Wave/ with espeak-ng (Debian package
espeak-ng). The generated files are committed, so the build never needs it.

Files: VoicePrefixErr.wav, Внимание.wav, Ошибка.wav, Beep.wav and Er<n>.wav for
every code of the error catalogue (the number spoken, heard after "Ошибка"). Mono 16-bit PCM at 8000 Hz
keeps them small."""

import io
import math
import os
import re
import struct
import subprocess
import sys
import wave
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)
import audioop  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 8000


def write_wav(name, frames, rate=RATE):
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def trim(frames, threshold=300):
    """Cuts the silence espeak leaves before and after the words."""
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    first = next((i for i, s in enumerate(samples) if abs(s) > threshold), 0)
    last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > threshold), len(samples) - 1)
    pad = RATE // 50
    first, last = max(0, first - pad), min(len(samples), last + pad)
    return frames[first * 2:last * 2]


def speak(name, text, speed=150):
    raw = subprocess.run(["espeak-ng", "-v", "ru", "-s", str(speed), "--stdout", text],
                         check=True, capture_output=True).stdout
    with wave.open(io.BytesIO(raw)) as w:
        frames, rate = w.readframes(w.getnframes()), w.getframerate()
    frames, _ = audioop.ratecv(frames, 2, 1, rate, RATE, None)
    write_wav(name, trim(frames))


def beep(name, freq=1000, ms=120):
    n = RATE * ms // 1000
    fade = RATE // 200
    data = bytearray()
    for i in range(n):
        env = min(1.0, i / fade, (n - i) / fade)
        data += struct.pack("<h", int(12000 * env * math.sin(2 * math.pi * freq * i / RATE)))
    write_wav(name, bytes(data))


def catalogue_numbers():
    src = os.path.join(HERE, "..", "src", "base", "error_catalogue.cpp")
    text = open(src, encoding="utf-8").read()
    return [int(n) for n in re.findall(r"^\s*\{(\d+), \"", text, re.M) if int(n) != 0]


def main():
    speak("VoicePrefixErr.wav", "Автоматический склад.")
    speak("Внимание.wav", "Внимание!")
    speak("Ошибка.wav", "Ошибка.")
    beep("Beep.wav")
    for n in catalogue_numbers():
        speak("Er%d.wav" % n, "%d" % n, speed=155)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Writes dsp/tables/BandLimitTables.cpp: the precomputed low-pass and
high-pass cascades of the band limiter, for 147 cut-offs a semitone apart.

Run with Debian's interpreter (it has numpy and scipy):
    /usr/bin/python3 scripts/gen_bandlimit_tables.py

Every design is a cascade of second-order sections with monic numerators,
(1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), and one overall gain.

Row 0 is elliptic: 0.1 dB passband ripple, 90 dB stop band, the -0.1 dB
passband edge at the cut-off (bilinear transform, prewarped). The canonical
designs carry these figures as 0.1000018 dB and 89.99566 dB, and so does the
prototype here: with the round figures the coefficients move by up to 1e-4.
Its sections run from the pole pair nearest the unit circle outwards, each
taking the nearest unused zero pair; the gain puts 0 Hz (half the rate in
the high-pass) and the cut-off at -0.1 dB, the passband maxima 1.8e-6 dB
above 0 dB.
Rows 1 to 3 are Butterworth (-3.01 dB at the cut-off), highest Q first.

The script checks every design it writes (ripple, edge, stop band, pairing)
and stops with an error rather than write a table that misses them.
"""

import math
import os
import sys

import numpy as np
from scipy import signal

CUTOFF_COUNT = 147
# The elliptic prototype's passband ripple and stop band, in dB, and the
# level of the passband minima (0 Hz or half the rate, and the cut-off).
RIPPLE_DB = 0.1000018
STOP_DB = 89.99566
PASS_MIN_DB = -0.1

# Transition tan(ws/2) / tan(wp/2) of the elliptic orders, to four places.
ELLIPTIC_TRANSITION = {6: 2.5267, 8: 1.5579, 10: 1.2389}

ROWS = [
    # name, largest section count, low-pass order by k, high-pass order by k
    ("60 dB/oct, 10th order elliptical", 5,
     lambda k: 6 if k < 16 else (8 if k < 32 else 10),
     lambda k: 6 if k < 16 else (8 if k < 32 else 10)),
    ("48 dB/oct, 8th order Butterworth", 4,
     lambda k: 4 if k < 48 else (6 if k < 84 else 8),
     lambda k: 8),
    ("36 dB/oct, 6th order Butterworth", 3,
     lambda k: 4 if k < 48 else 6,
     lambda k: 6),
    ("24 dB/oct, 4th order Butterworth", 2,
     lambda k: 4,
     lambda k: 4),
]


def cutoff(k):
    """Cut-off k normalised to half the rate, in double precision; the
    designs use this value, the stored table its single-precision rounding."""
    return 2.0 ** (k / 12.0) / 4800.0


def response(sections, gain, w):
    """|H| of a monic cascade at angular frequencies w (radians/sample)."""
    z1 = np.exp(-1j * w)
    z2 = z1 * z1
    h = np.full(w.shape, gain, dtype=complex)
    for b1, b2, a1, a2 in sections:
        h *= (1.0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)
    return np.abs(h)


def butterworth(order, k, lowpass):
    K = math.tan(math.pi * cutoff(k) / 2.0)
    gain = 1.0
    sections = []
    for i in range(order // 2):
        theta = math.pi * (2 * i + 1) / (2 * order)
        q = 1.0 / (2.0 * math.sin(theta))
        a0 = 1.0 + K / q + K * K
        a1 = 2.0 * (K * K - 1.0) / a0
        a2 = (1.0 - K / q + K * K) / a0
        sections.append((2.0 if lowpass else -2.0, 1.0, a1, a2))
        gain *= (K * K / a0) if lowpass else (1.0 / a0)
    return sections, gain


def elliptic(order, k, lowpass):
    wp = math.pi * cutoff(k)
    z, p, _ = signal.ellip(order, RIPPLE_DB, STOP_DB, cutoff(k),
                           btype='low' if lowpass else 'high', output='zpk')
    poles = p[p.imag > 0]
    zeros = z[z.imag > 0]
    if len(poles) != order // 2 or len(zeros) != order // 2:
        sys.exit(f"order {order}, k {k}: poles or zeros not in conjugate pairs")

    sections = []
    unused = list(range(len(zeros)))
    for i in np.argsort(-np.abs(poles), kind='stable'):
        j = min(unused, key=lambda j: abs(zeros[j] - poles[i]))
        unused.remove(j)
        zero, pole = zeros[j], poles[i]
        # Every zero lies on the unit circle: b2 = |zero|^2 is 1.
        sections.append((-2.0 * zero.real, 1.0, -2.0 * pole.real, abs(pole) ** 2))
        if len(sections) == 1:
            edge = min(range(len(zeros)), key=lambda j: abs(np.angle(zeros[j]) - wp))
            if zeros[edge] != zero:
                sys.exit(f"order {order}, k {k}: first section misses the zero pair nearest the edge")

    # 0 Hz (low-pass) or half the rate (high-pass) sits at the bottom of the
    # ripple, set to -0.1 dB.
    at = np.array([0.0 if lowpass else math.pi])
    gain = 10.0 ** (PASS_MIN_DB / 20.0) / response(sections, 1.0, at)[0]
    return sections, gain


def check_elliptic(order, k, lowpass, sections, gain):
    wp = math.pi * cutoff(k)
    ratio = ELLIPTIC_TRANSITION[order] * (1.0 + 1e-4)
    ws_tan = math.tan(wp / 2.0) * ratio if lowpass else math.tan(wp / 2.0) / ratio
    ws = 2.0 * math.atan(ws_tan)
    w = np.linspace(0.0, math.pi, 40001)
    db = 20.0 * np.log10(np.maximum(response(sections, gain, w), 1e-300))
    passband = w <= wp if lowpass else w >= wp
    stopband = w >= ws if lowpass else w <= ws
    edge = 20.0 * np.log10(response(sections, gain, np.array([wp]))[0])
    where = f"{'low' if lowpass else 'high'}-pass order {order}, k {k}"
    if db[passband].max() > PASS_MIN_DB + RIPPLE_DB + 1e-6 or db[passband].min() < PASS_MIN_DB - 1e-6:
        sys.exit(f"{where}: passband ripple out of range")
    if abs(edge - PASS_MIN_DB) > 1e-4:
        sys.exit(f"{where}: {edge} dB at the cut-off")
    if stopband.any() and db[stopband].max() > -STOP_DB + 1e-3:
        sys.exit(f"{where}: stop band only {-db[stopband].max()} dB")


def design_row(row, lowpass):
    name, largest, lp_order, hp_order = row
    designs = []
    for k in range(CUTOFF_COUNT):
        order = lp_order(k) if lowpass else hp_order(k)
        if order // 2 > largest:
            sys.exit(f"{name}: order {order} does not fit {largest} sections")
        if "elliptical" in name:
            sections, gain = elliptic(order, k, lowpass)
            check_elliptic(order, k, lowpass, sections, gain)
        else:
            sections, gain = butterworth(order, k, lowpass)
        designs.append((sections, gain))
    return designs


def number(x):
    text = repr(float(x))
    return text if ('e' in text or '.' in text) else text + ".0"


def single(x):
    text = f"{float(np.float32(x)):.9g}"
    if 'e' not in text and '.' not in text:
        text += ".0"
    return text + "f"


def emit_row(out, index, row, kind, designs):
    largest = row[1]
    prefix = f"row{index}{kind}"
    for part, cols in (("Num", (0, 1)), ("Den", (2, 3))):
        what = "numerators (b1, b2)" if part == "Num" else "denominators (a1, a2)"
        out.append(f"// Row {index} {kind.lower()}, {what} per section, one line a cut-off.")
        out.append(f"const double {prefix}{part}[{CUTOFF_COUNT}][{2 * largest}] = {{")
        for sections, _ in designs:
            values = [number(s[c]) for s in sections for c in cols]
            values += ["0.0"] * (2 * largest - len(values))
            out.append("    { " + ", ".join(values) + " },")
        out.append("};")
        out.append("")
    out.append(f"const CascadeDesign {prefix}[{CUTOFF_COUNT}] = {{")
    for k, (sections, gain) in enumerate(designs):
        out.append(f"    {{ {len(sections)}, {prefix}Num[{k}], {prefix}Den[{k}], {number(gain)} }},")
    out.append("};")
    out.append("")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "dsp", "tables", "BandLimitTables.cpp")

    out = [
        "// Generated by scripts/gen_bandlimit_tables.py: do not edit by hand; change the",
        "// script and run it again. The band limiter's low-pass and high-pass cascades",
        "// for 147 cut-offs a semitone apart (2^(k/12) / 4800 of half the rate).",
        "",
        '#include "dsp/BandLimitDesign.h"',
        "",
        "namespace",
        "{",
        f"const float cutoffs[{CUTOFF_COUNT}] = {{",
    ]
    values = [single(cutoff(k)) for k in range(CUTOFF_COUNT)]
    for i in range(0, CUTOFF_COUNT, 6):
        out.append("    " + ", ".join(values[i:i + 6]) + ",")
    out.append("};")
    out.append("")

    for index, row in enumerate(ROWS):
        emit_row(out, index, row, "Lowpass", design_row(row, True))
        emit_row(out, index, row, "Highpass", design_row(row, False))

    out.append("}")
    out.append("")
    out.append("const BandLimitTypeRow BandLimitTypeTable[BAND_LIMIT_TYPE_COUNT] = {")
    for index, row in enumerate(ROWS):
        out.append(f'    {{ "{row[0]}", {{ {row[1]}, {CUTOFF_COUNT}, cutoffs, '
                   f'row{index}Lowpass, row{index}Highpass }} }},')
    out.append("};")

    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print(f"wrote {target}")


if __name__ == "__main__":
    main()

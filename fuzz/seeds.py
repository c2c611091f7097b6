#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/: the example
configuration and bench files, command lines, file name patterns, and frames, slot replies and
framed messages as units send them. Seeds that a fuzz run found stay as they are; running this
again rewrites only the seeds named here."""

import shutil
import struct
from pathlib import Path

FUZZ = Path(__file__).resolve().parent
ROOT = FUZZ.parent
CORPUS = FUZZ / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def u16(value):
    return struct.pack("<H", value)


# ----- files and the command line -----

def configuration():
    for name in ("demo.json", "mixed.json"):
        shutil.copy(ROOT / "examples" / name, CORPUS / "fuzz_configuration" / name)
    write("fuzz_configuration", "empty-list.json", "[]")
    write("fuzz_configuration", "numbers.json",
          '[{"SerialNumber": "HR+C1834", "IntegrationTime_us": -1, "Spectra": 1e3, '
          '"TriggerType": "Hardware", "Enabled": true, "DataFilePath": "a\\\\b/{shot:05}.h5"}]')


def bench():
    for name in ("bench-demo.json", "bench-faults.json", "bench-mixed.json",
                 "bench-no-trigger.json", "bench-legacy.json"):
        shutil.copy(ROOT / "examples" / name, CORPUS / "fuzz_bench" / name)


def command_line():
    lines = {
        "short.txt": ["-i", "Setting.json", "-o", "SettingOut.json", "-s", "1"],
        "long.txt": ["--input=demo.json", "--output", "out.json", "--shot-number=42", "--automatic"],
        "grouped.txt": ["-avi", "demo.json", "-tsw", "-s0", "--", "rest"],
        "help.txt": ["-h"],
        "unknown.txt": ["-q", "--nope=1", "-", "file"],
    }
    for name, arguments in lines.items():
        write("fuzz_command_line", name, "\n".join(arguments))
    write("fuzz_command_line", "nul-separated.bin", "\0".join(["-i", "x.json", "-s", "2147483647"]))


def format_named():
    values = (struct.pack("<I", 1234) + struct.pack("<i", -5) + struct.pack("<I", 7)
              + struct.pack("<i", 9) + struct.pack("<q", -10**12) + struct.pack("<Q", 10**15)
              + struct.pack("<d", 3.25) + b"Halpha")
    patterns = {
        "program.bin": "D:/LocalNodeData/Halpha_{shot}.h5",
        "widths.bin": "{shot:05}_{count:+8}_{unsigned:-6}_{long}_{wide:020}_{uwide}",
        "precision.bin": "{value:.3}{value:12.4}{ value : 08.1 }",
        "braces.bin": "{{literal}} {alias}_{shot:x} {missing} }{ {unclosed",
    }
    for name, pattern in patterns.items():
        write("fuzz_format_named", name, pattern.encode() + b"\0" + values)


# ----- legacy spectrum frames -----

FORMATS = ["Legacy2K", "HRFPGA", "FPGA", "QE", "USBFPGA", "NIRQuest", "MayaPro", "Jaz", "FlameNIR"]
XOR = {"HRFPGA": 0x2000, "QE": 0x8000, "NIRQuest": 0x8000}
NO_SYNC = {"Jaz", "FlameNIR"}


def legacy_frame(fmt, pixels):
    """A frame of `pixels` ramp values as the unit sends it in this format."""
    values = [(40503 + 1031 * j) & 0xFFFF for j in range(pixels)]
    if fmt == "Legacy2K":
        blocks = (pixels + 63) // 64
        body = bytearray(128 * blocks)
        for i, value in enumerate(values):
            low = 128 * (i // 64) + i % 64
            body[low] = value & 0xFF
            body[low + 64] = (value >> 8) & 0x0F
    else:
        body = bytearray()
        for value in values:
            body += u16(value ^ XOR.get(fmt, 0))
    if fmt not in NO_SYNC:
        body.append(0x69)
    return bytes(body)


def legacy_frames():
    # Header: format, pixel count, maximum intensity, saturation level, row length.
    for index, fmt in enumerate(FORMATS):
        pixels = 64 if fmt == "Legacy2K" else 24
        frame = legacy_frame(fmt, pixels)
        header = bytes([index]) + u16(pixels) + u16(65535) + u16(40000 - 1) + u16(pixels)
        write("fuzz_legacy_frames", f"{fmt}.bin", header + frame)
    # A whole frame of a model: NIRQuest256, 256 pixels in 513 bytes.
    frame = legacy_frame("NIRQuest", 256)
    header = bytes([FORMATS.index("NIRQuest")]) + u16(256) + u16(65535) + u16(50000) + u16(256)
    write("fuzz_legacy_frames", "NIRQuest256-model.bin", header + frame)
    # Out of sync: the last byte is not the sync byte.
    frame = legacy_frame("FPGA", 8)[:-1] + b"\0"
    write("fuzz_legacy_frames", "FPGA-out-of-sync.bin",
          bytes([FORMATS.index("FPGA")]) + u16(8) + u16(65535) + u16(0) + u16(8) + frame)


# ----- information slots -----

def slot_reply(slot, contents):
    contents = contents.encode() if isinstance(contents, str) else contents
    return bytes([0x05, slot]) + contents[:15].ljust(15, b"\0")


def slots(texts):
    data = b""
    for slot in range(19):
        if slot in texts:
            reply = slot_reply(slot, texts[slot])
            data += bytes([len(reply)]) + reply
        else:
            data += b"\xff"
    return data


def slot_text():
    calibrated = {
        0: "HR+C1834",
        1: "339.28",
        2: "0.3745",
        3: "-1.93e-05",
        4: "-2.2E-10",
        5: b"1.5e-3\0" + b"2.25",
        6: "1.0",
        7: "2.5e-6",
        8: "-3e-9",
        14: "2",
        17: bytes([1, 0, 0xF4, 0x01, 0x40, 0x9C, 0x00, 0x00]),
    }
    write("fuzz_slot_text", "calibrated.bin", slots(calibrated))
    odd = {
        0: "SERIAL-WITHOUT-END",
        1: "  500.25nm",
        2: "abc",
        3: "nan",
        4: "1e400",
        5: "0.25",
        14: "9",
        17: bytes([0, 0]),
    }
    write("fuzz_slot_text", "odd.bin", slots(odd))
    # Short replies: fewer bytes than a slot reply.
    write("fuzz_slot_text", "short.bin", bytes([5]) + slot_reply(0, "HR")[:5] + bytes([3, 5, 1, ord("1")]))


# ----- framed messages -----

def fbp_message(message_type, data=b"", flags=0, regarding=0):
    immediate = data if len(data) <= 16 else b""
    payload = data if len(data) > 16 else b""
    header = (b"\xC1\xC0" + u16(0x1100) + u16(flags) + u16(0) + struct.pack("<I", message_type)
              + struct.pack("<I", regarding) + b"\0" * 6 + bytes([0, len(immediate)])
              + immediate.ljust(16, b"\0") + struct.pack("<I", 20 + len(payload)))
    return header + payload + b"\0" * 16 + b"\xC5\xC4\xC3\xC2"


def fbp_messages():
    write("fuzz_fbp_messages", "serial-number.bin", fbp_message(0x00000100, b"STS01234\0"))
    write("fuzz_fbp_messages", "payload.bin",
          fbp_message(0x00180101, struct.pack("<5f", 339.28, 0.3745, -1.9e-5, -2.2e-10, 0.0)))
    write("fuzz_fbp_messages", "ack.bin", fbp_message(0x00110110, flags=0x0002))
    write("fuzz_fbp_messages", "nack.bin", fbp_message(0x00110110, flags=0x0008))


def fbp_spectra():
    # Header: which pixel count (0: the next one), pixel count, maximum intensity, saturation
    # level, row length.
    def header(choice, pixels):
        return bytes([choice]) + u16(pixels) + u16(65535) + u16(40000) + u16(pixels)

    values16 = b"".join(u16((40503 + 1031 * j) & 0xFFFF) for j in range(32))
    write("fuzz_fbp_spectra", "spectrum16.bin",
          header(0, 32) + fbp_message(0x00101000, values16))
    metadata = bytes(range(32))
    values32 = b"".join(struct.pack("<I", 70000 * j + 3) for j in range(16))
    write("fuzz_fbp_spectra", "spectrum32-metadata.bin",
          header(0, 16) + fbp_message(0x00100928, metadata + values32))
    # An STS spectrum binned by 8: 128 pixels (choice 4).
    values = b"".join(u16(j * 37) for j in range(128))
    write("fuzz_fbp_spectra", "sts-binned.bin", header(4, 0) + fbp_message(0x00101000, values))


# The operations of fuzz_fbp_replies, in the order of its table: the input's first byte picks one.
FBP_REPLY_OPERATIONS = [
    "serial-number", "serial-number-length", "hardware-revision", "firmware-revision",
    "wavelength-coefficients", "nonlinearity-coefficients", "stray-light-coefficients",
    "irradiance-calibration", "collection-area", "has-collection-area", "bench-id",
    "bench-serial-number", "slit-width", "fibre-diameter", "grating", "filter", "coating",
    "binning-factor", "default-binning-factor", "maximum-binning-factor", "boxcar-width",
    "scans-to-average", "saturation", "buffer-elements", "buffer-capacity",
    "buffer-maximum-capacity", "temperature-count", "temperature", "all-temperatures",
    "cooler-temperature", "light-source-enabled", "light-source-intensity",
    "set-binning-factor", "set-default-binning-factor", "reset-default-binning-factor",
    "set-boxcar-width", "set-scans-to-average", "set-acquisition-delay", "set-strobe-lamp",
    "set-irradiance-calibration", "set-collection-area", "set-cooler-enable",
    "set-cooler-set-point", "set-light-source-enable", "set-light-source-intensity",
    "clear-buffer", "set-buffer-capacity", "set-strobe-period", "set-strobe-enable",
    "set-shutter",
]

# Reply options of fuzz_fbp_replies.
RAW, IN_PAYLOAD, NACK, ACK, FOREIGN = 0x01, 0x02, 0x04, 0x08, 0x10


def f32s(*values):
    return struct.pack(f"<{len(values)}f", *values)


def text(value):
    return value.encode() + b"\0"


def sts_wavelength_coefficients():
    """The simulator's polynomial of an STS: 1024 pixels from 350 to 800 nm."""
    n, span = 1023.0, 450.0
    b = -0.02 * span / (n * n)
    d = 0.002 * span / (n * n * n)
    a = (span - b * n * n - d * n * n * n) / n
    return [350.0, a, b, d]


def fbp_replies():
    """One run per operation with the replies a simulated unit sends: each reply is its options,
    its data length and its data."""
    def reply(data=b"", options=0):
        return bytes([options]) + u16(len(data)) + data

    def run(name, argument, *replies):
        return bytes([FBP_REPLY_OPERATIONS.index(name), argument]) + b"".join(replies)

    irradiance = f32s(*(0.5 + 0.001 * i for i in range(1024)))
    temperatures = [31.2, 32.45, 34.7]
    runs = {
        "serial-number": run("serial-number", 0, reply(text("STS00417"))),
        "serial-number-length": run("serial-number-length", 0, reply(bytes([16]))),
        "hardware-revision": run("hardware-revision", 0, reply(bytes([2]))),
        "firmware-revision": run("firmware-revision", 0, reply(u16(0x0320))),
        "wavelength-coefficients": run("wavelength-coefficients", 0,
                                       *(reply(f32s(c)) for c in sts_wavelength_coefficients())),
        "nonlinearity-coefficients": run(
            "nonlinearity-coefficients", 0, reply(bytes([8])),
            *(reply(f32s(c)) for c in (0.95, 8.5e-06, -2.1e-10, 4.0e-15, 0, 0, 0, 0))),
        "stray-light-coefficients": run("stray-light-coefficients", 0, reply(bytes([2])),
                                        reply(f32s(0.25)), reply(f32s(1.5e-3))),
        "irradiance-calibration": run("irradiance-calibration", 0, reply(irradiance)),
        "collection-area": run("collection-area", 0, reply(f32s(0.119))),
        "has-collection-area": run("has-collection-area", 0, reply(f32s(0.119))),
        "bench-id": run("bench-id", 0, reply(text("OB-STS"))),
        "bench-serial-number": run("bench-serial-number", 0, reply(text("OBSTS00417"))),
        "slit-width": run("slit-width", 0, reply(u16(25))),
        "fibre-diameter": run("fibre-diameter", 0, reply(u16(400))),
        "grating": run("grating", 0, reply(text("600 lines/mm, 500 nm blaze"))),
        "filter": run("filter", 0, reply(text("OF1-GG395"))),
        "coating": run("coating", 0, reply(text("none"))),
        "binning-factor": run("binning-factor", 0, reply(bytes([0]))),
        "default-binning-factor": run("default-binning-factor", 0, reply(bytes([0]))),
        "maximum-binning-factor": run("maximum-binning-factor", 0, reply(bytes([3]))),
        "boxcar-width": run("boxcar-width", 0, reply(bytes([0]))),
        "scans-to-average": run("scans-to-average", 0, reply(u16(1))),
        "saturation": run("saturation", 0, reply(struct.pack("<I", 60000))),
        "buffer-elements": run("buffer-elements", 0, reply(struct.pack("<I", 12))),
        "buffer-capacity": run("buffer-capacity", 0, reply(struct.pack("<I", 15000))),
        "buffer-maximum-capacity": run("buffer-maximum-capacity", 0,
                                       reply(struct.pack("<I", 15000))),
        "temperature-count": run("temperature-count", 0, reply(bytes([3]))),
        "temperature": run("temperature", 2, reply(bytes([3])), reply(f32s(temperatures[2]))),
        "all-temperatures": run("all-temperatures", 0, reply(bytes([3])),
                                reply(f32s(*temperatures))),
        "cooler-temperature": run("cooler-temperature", 0, reply(f32s(-10.0))),
        "light-source-enabled": run("light-source-enabled", 0, reply(bytes([1]))),
        "light-source-intensity": run("light-source-intensity", 0, reply(f32s(1.0))),
    }
    # A setting is answered by an acknowledgement without data.
    for name in FBP_REPLY_OPERATIONS[FBP_REPLY_OPERATIONS.index("set-binning-factor"):]:
        runs[name] = run(name, 0, reply(options=ACK))
    for name, data in runs.items():
        write("fuzz_fbp_replies", f"{name}.bin", data)

    # Refusals, other types, short data in the payload, and a whole message served raw.
    write("fuzz_fbp_replies", "nonlinearity-refused.bin",
          run("nonlinearity-coefficients", 0, reply(bytes([2])), reply(f32s(0.95)),
              reply(options=NACK)))
    write("fuzz_fbp_replies", "serial-number-foreign.bin",
          run("serial-number", 0, reply(text("STS00417"), FOREIGN)))
    write("fuzz_fbp_replies", "temperatures-in-payload.bin",
          run("all-temperatures", 0, reply(bytes([3]), IN_PAYLOAD),
              reply(f32s(*temperatures), IN_PAYLOAD)))
    write("fuzz_fbp_replies", "set-shutter-refused.bin",
          run("set-shutter", 0, reply(options=NACK)))
    write("fuzz_fbp_replies", "serial-number-raw.bin",
          run("serial-number", 0, reply(fbp_message(0x00000100, text("STS00417")), RAW)))


if __name__ == "__main__":
    for target in ("fuzz_configuration", "fuzz_bench"):
        (CORPUS / target).mkdir(parents=True, exist_ok=True)
    configuration()
    bench()
    command_line()
    format_named()
    legacy_frames()
    slot_text()
    fbp_messages()
    fbp_spectra()
    fbp_replies()

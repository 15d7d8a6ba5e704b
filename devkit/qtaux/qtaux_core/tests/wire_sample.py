#!/usr/bin/env python3
"""Independent encoder for the value-list, keyed-map and frame byte forms.

Writes a random sample of values and their expected bytes as JSON on stdout.
The C++ tests rebuild each value with their own writer and compare bytes, and
parse these bytes back, so both directions are checked against code that
shares nothing with the C++ implementation.

Usage: wire_sample.py SEED COUNT
"""
import json
import random
import struct
import sys

TAGS = {
    "Bool": 1, "Int8": 2, "Int16": 4, "UInt16": 5, "Int32": 6, "UInt32": 7,
    "Int64": 8, "Double": 11, "Int16List": 14, "Int64List": 18, "ArgList": 22,
    "ByteArray": 24, "String": 26, "StringList": 27, "Size": 30,
}
SCALARS = {
    "Int8": ("<b", -2**7, 2**7 - 1), "Int16": ("<h", -2**15, 2**15 - 1),
    "UInt16": ("<H", 0, 2**16 - 1), "Int32": ("<i", -2**31, 2**31 - 1),
    "UInt32": ("<I", 0, 2**32 - 1), "Int64": ("<q", -2**63, 2**63 - 1),
}


def length_prefixed(payload):
    return struct.pack("<i", len(payload)) + payload


def encode_item(item):
    kind, value = item["t"], item["v"]
    out = bytes([TAGS[kind]])
    if kind == "Bool":
        return out + bytes([1 if value else 0])
    if kind in SCALARS:
        return out + struct.pack(SCALARS[kind][0], int(value))
    if kind == "Double":
        return out + struct.pack("<Q", int(value, 16))
    if kind == "Int16List":
        return out + struct.pack("<i", len(value)) + b"".join(struct.pack("<h", v) for v in value)
    if kind == "Int64List":
        return out + struct.pack("<i", len(value)) + b"".join(struct.pack("<q", int(v)) for v in value)
    if kind == "ArgList":
        return out + length_prefixed(encode_list(value))
    if kind == "ByteArray":
        return out + length_prefixed(bytes.fromhex(value))
    if kind == "String":
        return out + length_prefixed(value.encode("utf-8"))
    if kind == "StringList":
        return out + struct.pack("<i", len(value)) + b"".join(length_prefixed(s.encode("utf-8")) for s in value)
    if kind == "Size":
        return out + struct.pack("<ii", value[0], value[1])
    raise ValueError(kind)


def encode_list(items):
    return b"".join(encode_item(i) for i in items)


def encode_map(pairs):
    # Ascending signed keys; each value is a one-item list inside a byte array.
    out = b""
    for key, item in sorted(pairs, key=lambda p: p[0]):
        out += bytes([TAGS["Int16"]]) + struct.pack("<h", key)
        out += bytes([TAGS["ByteArray"]]) + length_prefixed(encode_item(item))
    return out


def checksum(payload):
    h = 0
    for b in payload:
        signed = b - 256 if b >= 128 else b
        h = (h * 31 + signed) & 0xFFFFFFFF
    return h - 2**32 if h >= 2**31 else h


def encode_frame(payload):
    return b"ZIRORAZ:" + struct.pack("<ii", len(payload), checksum(payload)) + payload


def random_text(rng):
    # ASCII, Latin, Cyrillic, CJK and characters outside the BMP.
    pools = ["abcXYZ 019", "éüßñ", "Привет", "中文字", "\U0001F600\U00010348"]
    return "".join(rng.choice(rng.choice(pools)) for _ in range(rng.randint(0, 12)))


def random_item(rng, depth):
    kinds = list(TAGS)
    if depth >= 3:
        kinds.remove("ArgList")
    kind = rng.choice(kinds)
    if kind == "Bool":
        value = rng.random() < 0.5
    elif kind in SCALARS:
        _, low, high = SCALARS[kind]
        value = str(rng.choice([low, high, 0, -1 if low < 0 else 1, rng.randint(low, high)]))
    elif kind == "Double":
        value = "%016x" % struct.unpack("<Q", struct.pack("<d", rng.choice(
            [0.0, -0.0, 1.5, -2.25e-300, 1e308, rng.uniform(-1e9, 1e9)])))[0]
    elif kind == "Int16List":
        value = [rng.randint(-2**15, 2**15 - 1) for _ in range(rng.randint(0, 9))]
    elif kind == "Int64List":
        value = [str(rng.randint(-2**63, 2**63 - 1)) for _ in range(rng.randint(0, 9))]
    elif kind == "ArgList":
        value = [random_item(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    elif kind == "ByteArray":
        value = bytes(rng.randrange(256) for _ in range(rng.randint(0, 40))).hex()
    elif kind == "String":
        value = random_text(rng)
    elif kind == "StringList":
        value = [random_text(rng) for _ in range(rng.randint(0, 5))]
    else:
        value = [rng.randint(-2**31, 2**31 - 1), rng.randint(-2**31, 2**31 - 1)]
    return {"t": kind, "v": value}


MAP_KINDS = ["Bool", "Int8", "Int32", "Int64", "ByteArray", "String", "StringList", "Int64List"]


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    cases = []
    for _ in range(count):
        items = [random_item(rng, 0) for _ in range(rng.randint(0, 8))]
        cases.append({"list": items, "hex": encode_list(items).hex()})

        pairs = {}
        for _ in range(rng.randint(0, 6)):
            item = random_item(rng, 0)
            while item["t"] not in MAP_KINDS:
                item = random_item(rng, 0)
            pairs[rng.randint(-2**15, 2**15 - 1)] = item
        pairs = list(pairs.items())
        cases.append({"map": [[k, v] for k, v in pairs], "hex": encode_map(pairs).hex()})

        payload = bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 15, 16, 17, rng.randint(0, 300)])))
        cases.append({"frame": payload.hex(), "hex": encode_frame(payload).hex()})
    json.dump({"seed": seed, "cases": cases}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()

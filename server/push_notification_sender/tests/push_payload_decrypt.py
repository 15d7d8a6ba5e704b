"""Decrypts the private part of pushes as a device does, with an AES
implementation of its own (python3-cryptography): Base64, then a 16-byte IV
followed by the AES-256-CTR ciphertext.

    python3 push_payload_decrypt.py < [[key hex, text], ...]

Prints a JSON list with the UTF-8 plaintext of each, or null when the text
does not decode."""

import base64
import binascii
import json
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def decrypt(key_hex, text):
    try:
        data = base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError):
        return None
    if len(data) < 16:
        return None
    decryptor = Cipher(algorithms.AES(bytes.fromhex(key_hex)), modes.CTR(data[:16])).decryptor()
    try:
        return (decryptor.update(data[16:]) + decryptor.finalize()).decode("utf-8")
    except UnicodeDecodeError:
        return None


def main():
    pairs = json.load(sys.stdin)
    json.dump([decrypt(key, text) for key, text in pairs], sys.stdout)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the constant tables of the crypto module, derived from their definitions, so that they can be checked.

    scripts/crypto_tables.py blowfish   # the fractional hex digits of pi: P-array, then the four S-boxes
    scripts/crypto_tables.py md2        # the permutation of 0-255 drawn from the decimal digits of pi
    scripts/crypto_tables.py sha2       # SHA-224/256/384/512 round constants and initial values
    scripts/crypto_tables.py md5        # the sine constants
"""
import math
import sys


def arctan_inverse(x, one):
    """arctan(1/x) in fixed point."""
    total = term = one // x
    square, n, sign = x * x, 1, -1
    while term:
        term //= square
        n += 2
        total += sign * (term // n)
        sign = -sign
    return total


def pi_fixed(one):
    """Machin's formula: pi = 16 arctan(1/5) - 4 arctan(1/239)."""
    return 4 * (4 * arctan_inverse(5, one) - arctan_inverse(239, one))


def blowfish_words(count=18 + 4 * 256):
    bits = 32 * count + 64
    guard = 32
    fraction = (pi_fixed(1 << (bits + guard)) >> guard) - (3 << bits)
    return [(fraction >> (bits - 32 * (i + 1))) & 0xFFFFFFFF for i in range(count)]


def md2_permutation():
    digits = iter(int(c) for c in str(pi_fixed(10**1000)))

    def draw(n):
        # A uniform draw below n from one, two or three digits, discarding those that would bias it.
        while True:
            value, span = next(digits), 10
            if n > 10:
                value, span = value * 10 + next(digits), 100
            if n > 100:
                value, span = value * 10 + next(digits), 1000
            if value < n * (span // n):
                return value % n

    table = list(range(256))
    for i in range(2, 257):
        j = draw(i)
        table[j], table[i - 1] = table[i - 1], table[j]
    return table


def primes(count):
    found, candidate = [], 2
    while len(found) < count:
        if all(candidate % p for p in found):
            found.append(candidate)
        candidate += 1
    return found


def root_fraction(n, degree, bits):
    """The first `bits` bits of the fractional part of n ** (1 / degree), exactly."""
    target = n << (degree * bits)
    low, high = 0, 1 << (target.bit_length() // degree + 2)
    while low < high:
        middle = (low + high + 1) // 2
        if middle**degree <= target:
            low = middle
        else:
            high = middle - 1
    return low & ((1 << bits) - 1)


def show(words, width):
    for i in range(0, len(words), 8 if width == 8 else 4):
        print(" ".join(f"0x{w:0{width}x}," for w in words[i : i + (8 if width == 8 else 4)]))


def main(which):
    if which == "blowfish":
        show(blowfish_words(), 8)
    elif which == "md2":
        table = md2_permutation()
        for i in range(0, 256, 16):
            print(" ".join(f"{v}," for v in table[i : i + 16]))
    elif which == "sha2":
        p = primes(80)
        print("SHA-256 rounds")
        show([root_fraction(x, 3, 32) for x in p[:64]], 8)
        print("SHA-256 initial")
        show([root_fraction(x, 2, 32) for x in p[:8]], 8)
        print("SHA-224 initial")
        show([root_fraction(x, 2, 64) & 0xFFFFFFFF for x in p[8:16]], 8)
        print("SHA-512 rounds")
        show([root_fraction(x, 3, 64) for x in p[:80]], 16)
        print("SHA-512 initial")
        show([root_fraction(x, 2, 64) for x in p[:8]], 16)
        print("SHA-384 initial")
        show([root_fraction(x, 2, 64) for x in p[8:16]], 16)
    elif which == "md5":
        show([int(abs(math.sin(i + 1)) * 2**32) for i in range(64)], 8)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "")

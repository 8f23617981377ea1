# SPDX-License-Identifier: MIT
"""Pictures as the end-to-end scripts read them from a display or a compositor, and write them
as PNG; nothing beyond Python itself, so a script that only looks at pixels needs no toolkit."""
import struct
import zlib


class Picture:
    """An RGB picture: width, height and 3 bytes a pixel, row by row."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes for {width}x{height}")
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @classmethod
    def from_bgrx(cls, width, height, data, stride=None):
        """From 32-bit pixels in memory order B, G, R, X (X11's and Qt's on little endian)."""
        stride = stride or width * 4
        rgb = bytearray()
        for y in range(height):
            row = data[y * stride:y * stride + width * 4]
            for x in range(0, width * 4, 4):
                rgb += bytes((row[x + 2], row[x + 1], row[x]))
        return cls(width, height, rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i:i + 3]

    def crop(self, x, y, width, height):
        rgb = bytearray()
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            rgb += self.rgb[start:start + width * 3]
        return Picture(width, height, rgb)

    def colours(self):
        return {self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)}

    def png(self):
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        raw = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))
        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

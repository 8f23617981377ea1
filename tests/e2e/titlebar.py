# SPDX-License-Identifier: MIT
"""What a compositor's title bar shows, read from its pixels (picture.Picture).

A caption is whole when the title's ink in the bar is as wide as the caption set in the
compositor's title font: a cut caption ("Erzeugung eines ne…", "A…>") is narrower. The width
is measured with Pango on this machine's fonts, the ones the compositor draws with.
"""
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

# Ink closer than this to the bar's background is not ink (sum of the channels' differences).
INK = 96
# Title ink and a button's are separated by more blank columns than letters or words are.
BUTTON_GAP = 12
# Pango's ink and the compositor's may differ by a pixel at either end (hinting).
SLACK = 3


def text_width(text, font, dpi=96):
    """The ink width in pixels of text set in font (a Pango description: "Cantarell Bold 11")."""
    fontmap = PangoCairo.FontMap.get_default()
    context = fontmap.create_context()
    PangoCairo.context_set_resolution(context, dpi)
    layout = Pango.Layout.new(context)
    layout.set_font_description(Pango.FontDescription.from_string(font))
    layout.set_text(text, -1)
    ink, _ = layout.get_pixel_extents()
    return ink.width


def inked_columns(bar):
    """The columns of a title bar's picture that hold ink: a colour away from the bar's most
    frequent one. Only the middle half of the rows counts, where text and button symbols are:
    the bar's edges may carry a border or a separating line from side to side."""
    rows = range(bar.height // 4, bar.height - bar.height // 4)
    counts = {}
    for i in range(0, len(bar.rgb), 3):
        colour = bar.rgb[i:i + 3]
        counts[colour] = counts.get(colour, 0) + 1
    background = max(counts, key=counts.get)
    return [x for x in range(bar.width)
            if any(sum(abs(a - b) for a, b in zip(bar.pixel(x, y), background)) > INK
                   for y in rows)]


def ink_runs(bar):
    """Runs of inked columns (first, last), separated by more than BUTTON_GAP blank columns."""
    runs = []
    for x in inked_columns(bar):
        if runs and x - runs[-1][1] <= BUTTON_GAP:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(run) for run in runs]


def button_area(reference, count):
    """The width at the right end of a title bar that its last count buttons take, read from a
    reference bar whose title stands clear of its buttons (the main window's, with at least
    count buttons). Decorations place their buttons at fixed places from the right edge, so the
    same width holds for a dialog's bar, however close its title comes to them."""
    runs = ink_runs(reference)
    return reference.width - runs[-count][0]


def title_ink(bar, buttons):
    """(first, last) column of the ink left of the buttons (their width from the right edge),
    or None for a blank title."""
    columns = [x for x in inked_columns(bar) if x < bar.width - buttons]
    return (columns[0], columns[-1]) if columns else None


def calibrated_font(bar, text, family, buttons, sizes=range(8, 15)):
    """The title font, family (e.g. "Cantarell Bold") at the size in points whose width of text
    matches the ink of text in bar, a title bar known to show it whole (the main window's):
    compositors scale their title fonts in ways the settings do not tell."""
    ink = title_ink(bar, buttons)
    if ink is None:
        raise ValueError(f"no title ink in the bar for {text!r}")
    shown = ink[1] - ink[0] + 1
    return min((f"{family} {size}" for size in sizes),
               key=lambda font: abs(text_width(text, font) - shown))


def title_shown(bar, text, font, buttons):
    """(whole, description) for the title bar's picture: the ink left of the buttons (their
    width from the right edge) against the caption's width in the title font."""
    ink = title_ink(bar, buttons)
    needed = text_width(text, font)
    shown = ink[1] - ink[0] + 1 if ink else 0
    return shown + SLACK >= needed, (f"title ink {shown} px wide at {ink[0] if ink else '-'} of a "
                                     f"{bar.width} px bar, '{text}' needs {needed} px in {font}")

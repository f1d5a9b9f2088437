#!/usr/bin/env python3
"""Marks every control of the main window's screenshot with its number in README's "Using it"
table, at the rectangle the running exe reported (scripts/usage-picture gathers both).

Refuses, writing nothing, when the reported controls are not the table's rows in the table's order,
or when a rectangle does not lie inside the window: a picture that disagrees with its table is
worse than none."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

SCALE = 2  # the window's pixels are small for a number beside each control
RADIUS = 11  # of a mark, in the scaled picture's pixels
FILL = "#c0392b"

# How the table names a control that has no caption.
UNCAPTIONED = {"ComboBox": "combo box", "ListBox": "list box"}
# Controls drawn without a border of their own: an outline on the picture shows where they are
# (the window itself is left as it is). The list box is white on the window's white.
OUTLINED = {"ListBox"}


class Refusal(Exception):
    pass


def read_layout(path):
    """The window line's numbers and the control lines as dicts, in the file's order."""
    window = None
    controls = []
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            fields = line.rstrip("\r\n").split("\t")
            try:
                if fields[0] == "window" and len(fields) == 7 and window is None:
                    window = [int(v) for v in fields[1:]]
                    continue
                if fields[0] == "control" and len(fields) == 7:
                    left, top, right, bottom = (int(v) for v in fields[2:6])
                    controls.append({"class": fields[1], "caption": fields[6],
                                     "rect": (left, top, right, bottom)})
                    continue
            except ValueError:
                pass
            raise Refusal(f"{path}:{number}: not a layout line: {line.rstrip()!r}")
    if window is None:
        raise Refusal(f"{path}: no window line")
    if not controls:
        raise Refusal(f"{path}: no controls")
    return window, controls


def key(control):
    if control["caption"]:
        return control["caption"]
    return UNCAPTIONED.get(control["class"], control["class"])


def read_table(readme):
    """(number, name) for each row of the table under "## Using it"; a name in backticks is a
    caption, any other text names a control without one ("the combo box")."""
    rows = []
    section = False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                section = line.strip() == "## Using it"
                continue
            match = section and re.match(r"\|\s*(\d+)\s*\|([^|]*)\|", line)
            if not match:
                continue
            cell = match.group(2).strip()
            quoted = re.fullmatch(r"`(.+)`", cell)
            name = quoted.group(1) if quoted else re.sub(r"^(the|a)\s+", "", cell.strip("*_ "))
            rows.append((int(match.group(1)), name))
    if not rows:
        raise Refusal(f"{readme}: no table under \"## Using it\"")
    return rows


def check(window, controls, rows, size):
    width, height, cx, cy, cw, ch = window
    if size != (width, height):
        raise Refusal(f"the screenshot is {size[0]}x{size[1]}, the window {width}x{height}")
    if not (0 <= cx and 0 <= cy and cx + cw <= width and cy + ch <= height and cw > 0 and ch > 0):
        raise Refusal(f"the client area {cw}x{ch} at {cx},{cy} is not inside the window")
    for control in controls:
        left, top, right, bottom = control["rect"]
        if not (0 <= left < right <= cw and 0 <= top < bottom <= ch):
            raise Refusal(f"\"{key(control)}\" at {control['rect']} lies outside the client area "
                          f"{cw}x{ch}")
    numbers = [number for number, _ in rows]
    if numbers != list(range(1, len(rows) + 1)):
        raise Refusal(f"the table's rows are numbered {numbers}, not 1 to {len(rows)}")
    names = [name for _, name in rows]
    keys = [key(control) for control in controls]
    for number, (name, found) in enumerate(zip(names, keys), 1):
        if name != found:
            raise Refusal(f"row {number} of the table is \"{name}\"; the window's control "
                          f"{number} is \"{found}\"")
    if len(keys) != len(names):
        extra = keys[len(names):] or names[len(keys):]
        whose = "the window has" if len(keys) > len(names) else "the window lacks"
        raise Refusal(f"the table has {len(names)} rows, the window {len(keys)} controls: "
                      f"{whose} {', '.join(extra)}")


def marks(window, controls, font):
    """convert's drawing arguments: a dashed outline round each control without a border of its
    own, then a filled disc with the number on each control's top-left corner, where a centred
    caption leaves room."""
    width, height, cx, cy = (v * SCALE for v in window[:4])
    args = ["-fill", "none", "-stroke", FILL, "-strokewidth", "2"]
    for control in controls:
        if control["class"] in OUTLINED:
            left, top, right, bottom = (v * SCALE for v in control["rect"])
            # Inside the control's own rectangle, so the outline never covers its neighbours.
            args += ["-draw", f"stroke-dasharray 8 5 rectangle {cx + left + 1},{cy + top + 1} "
                              f"{cx + right - 2},{cy + bottom - 2}"]
    args += ["-font", font, "-pointsize", str(RADIUS + 3), "-strokewidth", "1.5"]
    for number, control in enumerate(controls, 1):
        left, top = (v * SCALE for v in control["rect"][:2])
        x, y = cx + left + 3, cy + top + 3
        # Centre gravity: the text is centred on the offset from the picture's middle.
        args += ["-fill", FILL, "-stroke", "white", "-draw", f"circle {x},{y} {x + RADIUS},{y}",
                 "-fill", "white", "-stroke", "none", "-gravity", "Center",
                 "-annotate", f"{x - width // 2:+d}{y - height // 2:+d}", str(number)]
    return args


def check_refusals(window, controls, rows, size):
    """That the checks above catch what they are for, on this very layout: the layout without any
    one of its controls, and with any one of them pushed past the client area's right or bottom
    edge (its size kept)."""
    width, height = window[4], window[5]
    for index, control in enumerate(controls):
        left, top, right, bottom = control["rect"]
        others = controls[:index], controls[index + 1:]
        moved = {"past the right edge": (width - 2, top, width - 2 + right - left, bottom),
                 "past the bottom edge": (left, height - 2, right, height - 2 + bottom - top)}
        cases = [("left out", others[0] + others[1])]
        cases += [(name, others[0] + [dict(control, rect=rect)] + others[1])
                  for name, rect in moved.items()]
        for name, changed in cases:
            try:
                check(window, changed, rows, size)
            except Refusal:
                continue
            raise Refusal(f"a layout with \"{key(control)}\" {name} was not refused")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("layout", "window", "readme", "font", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--check-refusals", action="store_true",
                        help="also confirm that broken copies of the layout are refused")
    options = parser.parse_args()
    try:
        window, controls = read_layout(options.layout)
        rows = read_table(options.readme)
        size = subprocess.run(["identify", "-format", "%w %h", options.window], check=True,
                              capture_output=True, text=True).stdout.split()
        size = (int(size[0]), int(size[1]))
        check(window, controls, rows, size)
        if options.check_refusals:
            check_refusals(window, controls, rows, size)
    except (Refusal, OSError, subprocess.CalledProcessError) as error:
        print(f"usage_picture: {error}", file=sys.stderr)
        return 1
    # Written beside the target and moved over it, so a failed run leaves the old picture.
    directory = os.path.dirname(os.path.abspath(options.out))
    fd, partial = tempfile.mkstemp(suffix=".png", dir=directory)
    os.close(fd)
    try:
        subprocess.run(["convert", options.window, "-filter", "point", "-resize", f"{SCALE * 100}%",
                        *marks(window, controls, options.font), "-strip", partial], check=True)
        os.replace(partial, options.out)
    except (OSError, subprocess.CalledProcessError) as error:
        os.unlink(partial)
        print(f"usage_picture: convert failed: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

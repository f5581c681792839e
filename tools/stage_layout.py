"""The stage the game is built with, read from its layout table in
game/stage.cpp, so that the game's source holds the one table."""

import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STAGE_SOURCE = os.path.join(ROOT, "game", "stage.cpp")


def read_stage(path=STAGE_SOURCE):
    """One string a row, top to bottom: '1' wall, '0' empty, 'S' start,
    'G' goal."""
    with open(path, encoding="utf-8") as source:
        table = re.search(r"strLayout\[[^]]*\]\s*=\s*\{(.*?)\};", source.read(), re.S)
    if table is None:
        raise ValueError(f"no layout table in {path}")
    rows = re.findall(r'"([^"]*)"', table.group(1))
    if len(rows) != 16 or any(len(row) != 22 or set(row) - set("10SG") for row in rows):
        raise ValueError(f"the layout in {path} is not 16 rows of 22 cells")
    return rows

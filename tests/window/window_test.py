#!/usr/bin/python3 -B
"""The built program as a player starts it: a real window of a real X server
(Xvfb), real key presses and clicks (XTEST), checked by its exit status and
by screenshots of its window.

    window_test.py [--run-with COMMAND] PROGRAM [unittest arguments,
        e.g. WindowTest.test_escape]

The game is started from the repository's root, where it finds data/image/.
Each test starts its own X server and its own copy of the game with a
private runtime folder, so tests can run side by side. With --run-with the
program is started through COMMAND (split as a shell would), as
`COMMAND PROGRAM`; the Windows game runs through tests/window/run-under-wine
that way. COMMAND must end by replacing itself with the program, so that
the process started is the game's own. A case with no counterpart for the
Windows game (a PROGRAM ending in .exe) is skipped, saying why. (-B: no
compiled files are left in the source tree.)
"""

import functools
import os
import shlex
import shutil
import sys
import tempfile
import time
import unittest

import xsession
from xsession import CELL, HEIGHT, WIDTH, Display, Game, wait_for

PROGRAM = None     # the command that starts the program under test, a list
WINDOWS = False    # whether that program is the Windows game (a .exe)

# How long a copy of the game may take from its start to its window on the
# screen, or to its end when it is refused, and how long it may take to end
# once Escape, the close or the click is given. The Linux game does either
# in well under a second. The Windows game first starts a wine session of
# its own (a wine server and wine's services), some 5 s of processor time:
# with the cases limited as tests/window/CMakeLists.txt limits them, its
# window appeared within 6 s on 8 cores and on 2, and within 24 s with
# eight cases started at once on 2 cores; it ended within 2 s, and within
# 4 s with eight at once on 2 cores. The waits are well above the worst of
# these.
NATIVE_WAITS = {"start": 20, "end": 10}
WINE_WAITS = {"start": 60, "end": 20}
WAITS = NATIVE_WAITS
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from stage_layout import read_stage  # noqa: E402

CAPTION = "ほのぴりえむら"
OFF_WINDOW = (1000, 700)      # a screen point outside the game's window
START_CELL = (1, 3)           # (row, column)
GOAL_CELL = (14, 1)
START_SCREEN_POSITION = (75, 30)
HIT_OFFSET = (15, 8)          # the click counts this far right of and below the pointer
WALKER_SIDE = 30
STEP = 3                      # she walks 0.1 cell, 3 pixels, a tick
TICK = 0.05
BACKDROP_PERIOD = 300
FIRST_GOAL_TICK = 436


STAGE = read_stage()   # the game's own layout table, so there is one
TILE_NAMES = {"1": "block1", "0": "block0", "S": "start", "G": "goal"}


class Pictures:
    """The game's pictures, read once per test process."""

    def __init__(self, folder):
        walker = [f"lumora{i}" for i in range(4)]
        names = walker + ["bg", "clear"] + list(TILE_NAMES.values())
        loaded = dict(zip(names, xsession.read_pictures(
            [os.path.join(folder, name + ".png") for name in names])))
        self.walker = [loaded[name] for name in walker]
        self.backdrop = loaded["bg"]
        self.clear = loaded["clear"]
        self.tiles = {kind: loaded[name] for kind, name in TILE_NAMES.items()}
        # Each backdrop row twice over, so a run that wraps is one slice.
        side = self.backdrop.width
        self._backdrop_rows = [self.backdrop.rgb_row(y, 0, side) * 2 for y in range(side)]

    def backdrop_run(self, x, y, length, offset):
        """What the backdrop shows on screen from (x, y) for `length` pixels
        when the game's scroll value is -offset: its copies are drawn at
        (-offset + 300 c, -offset + 300 r)."""
        side = self.backdrop.width
        start = (x + offset) % side
        return self._backdrop_rows[(y + offset) % side][start * 3:(start + length) * 3]


PICTURES = None


def not_on_windows(why):
    """Skips a case that has no counterpart for the Windows game, saying
    why."""
    def wrap(case):
        @functools.wraps(case)
        def run(self):
            if WINDOWS:
                self.skipTest(f"no counterpart on Windows: {why}")
            return case(self)
        return run
    return wrap


def cells():
    for row, line in enumerate(STAGE):
        for column, kind in enumerate(line):
            yield row, column, kind


def overlaps(row, column, box, margin=2):
    """Whether cell (row, column) comes within `margin` pixels of a box
    (left, top, width, height)."""
    left, top, width, height = box
    x, y = column * CELL, row * CELL
    return (x < left + width + margin and left - margin < x + CELL and
            y < top + height + margin and top - margin < y + CELL)


def find_walker(shot):
    """Where she is drawn: the (frame, left, top) of every place the shot
    shows one of her four pictures with all its opaque pixels."""
    found = []
    for frame, picture in enumerate(PICTURES.walker):
        # Look for her widest opaque run first, then check the whole picture.
        y0, x0, x1 = max(((y, a, b) for y, spans in enumerate(picture.opaque_spans)
                          for a, b in spans), key=lambda s: s[2] - s[1])
        needle = picture.rgb_row(y0, x0, x1)
        for y in range(y0, HEIGHT - picture.height + y0 + 1):
            row = shot.row(y)
            at = row.find(needle)
            while at >= 0:
                if at % 3 == 0:
                    left, top = at // 3 - x0, y - y0
                    if shot.shows(picture, left, top):
                        found.append((frame, left, top))
                at = row.find(needle, at + 1)
    return found


def the_walker(shot):
    """Her one drawn place as (frame, left, top); fails unless there is
    exactly one."""
    found = find_walker(shot)
    if len(found) != 1:
        raise AssertionError(f"expected her drawn once, found {found}")
    return found[0]


def cell_mismatches(shot, row, column, offset):
    """How many pixels of a cell differ from its tile drawn over the
    backdrop at scroll offset `offset`: where the tile is opaque it must
    show the tile, where it is fully transparent the backdrop. Translucent
    tile pixels are not checked."""
    tile = PICTURES.tiles[STAGE[row][column]]
    left, top = column * CELL, row * CELL
    bad = shot.mismatches(tile, left, top)
    for y, spans in enumerate(tile.clear_spans):
        for x0, x1 in spans:
            x1 = min(x1, WIDTH - left)
            if x0 >= x1:
                continue
            want = PICTURES.backdrop_run(left + x0, top + y, x1 - x0, offset)
            got = shot.row(top + y, left + x0, left + x1)
            bad += xsession.differing_pixels(want, got)
    return bad


def cells_unlike_their_tiles(shot, offset, avoid=()):
    """The cells (row, column) away from the boxes in `avoid` with pixels
    unlike their tile over the backdrop at scroll offset `offset`, each
    with how many."""
    return {(r, c): n for r, c, _ in cells()
            if not any(overlaps(r, c, box) for box in avoid)
            for n in [cell_mismatches(shot, r, c, offset)] if n}


def backdrop_offset(shot, avoid=()):
    """The scroll offset the shot's backdrop was drawn at, 0..299 (the
    game's scroll value negated), found through the empty cells, or None
    where no single offset fits. Cells near a box in `avoid` are passed
    over."""
    empty = [(r, c) for r, c, kind in cells()
             if kind == "0" and not any(overlaps(r, c, box) for box in avoid)]
    tile = PICTURES.tiles["0"]
    y, (x0, x1) = next((y, max(spans, key=lambda s: s[1] - s[0]))
                       for y, spans in enumerate(tile.clear_spans) if spans)

    def fits(offset, r, c):
        left, top = c * CELL + x0, r * CELL + y
        return shot.row(top, left, left + x1 - x0) == \
            PICTURES.backdrop_run(left, top, x1 - x0, offset)

    # One run of a few cells picks the candidates; all empty cells decide.
    probes = empty[::max(1, len(empty) // 4)][:4]
    candidates = [o for o in range(BACKDROP_PERIOD) if all(fits(o, r, c) for r, c in probes)]
    fitting = [o for o in candidates
               if all(cell_mismatches(shot, r, c, o) == 0 for r, c in empty)]
    return fitting[0] if len(fitting) == 1 else None


def walker_box(left, top):
    return (left, top, WALKER_SIDE, WALKER_SIDE)


def offset_of(shot):
    """backdrop_offset, passing over the cells near her."""
    return backdrop_offset(shot, [walker_box(x, y) for _, x, y in find_walker(shot)])


class WindowTest(unittest.TestCase):
    """One case of the game in its own X server."""

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)
        # Off the window, so neither the pointer nor a stray click is in
        # the way of what the screenshots show.
        self.display.move_pointer(*OFF_WINDOW)

    def start_game(self, cwd=ROOT, runtime_dir=None, unset=()):
        """Starts a copy of the game, waits for its window and its caption
        (the window may first show the kit's own) and gives the window the
        keyboard focus."""
        game = Game(self.display, PROGRAM, cwd, runtime_dir, unset)
        self.addCleanup(game.close)
        game.wait_for_window(WAITS["start"])
        wait_for("the game's caption", 10, lambda: self.display.caption(game.window_id) == CAPTION)
        self.display.focus(game.window_id)
        return game

    def shot_where(self, game, what, test, timeout=5):
        """The first screenshot for which test(shot) holds."""
        def probe():
            shot = game.screenshot()
            return shot if test(shot) else None
        return wait_for(what, timeout, probe, interval=0.02)

    def wait_running(self, game, timeout=10):
        """Waits until the game draws frames: two screenshots whose backdrop
        was drawn at different offsets. Returns the later one's offset."""
        first = wait_for("the backdrop is drawn", timeout, lambda: offset_of(game.screenshot()))
        return self.wait_moved(game, first, timeout)

    def wait_moved(self, game, offset, timeout=10):
        """Waits until the backdrop is drawn at another offset than
        `offset`; returns the new one."""
        def moved():
            now = offset_of(game.screenshot())
            return now if now is not None and now != offset else None
        return wait_for("the backdrop moves", timeout, moved)

    def wait_still(self, game, timeout=5):
        """Waits until the game stands still: two screenshots 0.3 s apart
        are the same. Returns the later one."""
        def still():
            before = game.screenshot()
            time.sleep(0.3)
            after = game.screenshot()
            return after if after.rgb == before.rgb else None
        return wait_for("the game stands still", timeout, still)

    def first_with_walker(self, game):
        """The first screenshot that shows her once (the first frames may
        not be drawn yet when the window appears)."""
        return self.shot_where(game, "she is drawn", lambda s: len(find_walker(s)) == 1)

    def assert_ends(self, game, status=0):
        self.assertEqual(game.wait_exit(WAITS["end"]), status)

    # The window itself.

    def test_one_window_with_caption_and_size(self):
        game = self.start_game()
        self.wait_running(game)
        # Of its windows only this one is shown (wine adds an input method
        # window of its own, never shown).
        self.assertEqual([w for w in self.display.windows_of(game.pid) if self.display.is_viewable(w)],
                         [game.window_id])
        self.assertEqual(self.display.caption(game.window_id), CAPTION)
        self.assertEqual(self.display.xdotool("getwindowname", game.window_id).rstrip("\n"), CAPTION)
        self.assertEqual(self.display.client_size(game.window_id), (WIDTH, HEIGHT))
        self.display.hold_key("Escape")
        self.assert_ends(game)

    # What it shows.

    def test_shows_the_stage_and_walker(self):
        launched = time.monotonic()
        game = self.start_game()
        # Early on she stands at or just right of her start, facing right.
        shot = self.first_with_walker(game)
        ticks = (time.monotonic() - launched) / TICK
        frame, x, y = the_walker(shot)
        self.assertIn(frame, (2, 3), "she starts facing right")
        self.assertEqual(y, START_SCREEN_POSITION[1])
        self.assertGreaterEqual(x, START_SCREEN_POSITION[0])
        self.assertLessEqual(x, START_SCREEN_POSITION[0] + STEP * (ticks + 1))

        # Once she is off the start cell, every cell away from her is its
        # tile over the backdrop: walls are block1 pixel for pixel (it is
        # opaque), start and goal show their tiles where these are opaque.
        start_right = (START_CELL[1] + 1) * CELL
        shot = self.shot_where(game, "she walks off the start cell",
                               lambda s: the_walker(s)[1] > start_right, timeout=10)
        _, x, y = the_walker(shot)
        offset = backdrop_offset(shot, [walker_box(x, y)])
        self.assertIsNotNone(offset, "the empty cells show one backdrop offset")
        block = PICTURES.tiles["1"]
        self.assertEqual(block.opaque_spans, [[(0, CELL)]] * CELL, "block1 is opaque")
        self.assertEqual([STAGE[r][c] for r, c in (START_CELL, GOAL_CELL)], ["S", "G"])
        self.assertEqual(cells_unlike_their_tiles(shot, offset, [walker_box(x, y)]), {},
                         "cells (row, column) with pixels unlike their tile")
        # Column 21, all walls, shows the left 10 pixels of block1.
        self.assertEqual(CELL * 21 + 10, WIDTH)
        for r in range(len(STAGE)):
            self.assertEqual(STAGE[r][21], "1")
            for y in range(r * CELL, (r + 1) * CELL):
                self.assertEqual(shot.row(y, CELL * 21, WIDTH), block.rgb_row(y - r * CELL, 0, 10))
        self.display.hold_key("Escape")
        self.assert_ends(game)

    # Ending it.

    def test_escape_ends_it(self):
        game = self.start_game()
        self.wait_running(game)
        self.display.hold_key("Escape")
        self.assert_ends(game)

    def test_closing_the_window_ends_it(self):
        game = self.start_game()
        self.wait_running(game)
        self.display.ask_to_close(game.window_id)
        self.assert_ends(game)

    def test_second_copy_ends_at_once_and_first_runs_on(self):
        first = self.start_game()
        offset = self.wait_running(first)
        second = Game(self.display, PROGRAM, ROOT, first.runtime_dir)
        self.addCleanup(second.close)
        self.assertEqual(second.wait_exit(WAITS["start"]), 255, "start-up failure exits with -1")
        self.assertEqual(second.errors(), "honopiriemura: another copy is already running\n")
        self.assertTrue(first.running())
        self.wait_moved(first, offset)
        self.display.hold_key("Escape")
        self.assert_ends(first)

    @not_on_windows("its desktop is always there, and without DISPLAY it is wine that has no screen")
    def test_without_a_display_start_up_fails_and_says_why(self):
        # As over ssh without a forwarded display: no X, no Wayland, and no
        # video driver asked for by name. SDL would fall back on one that
        # shows nothing; the game must not run unseen, holding the lock.
        # Under su, in cron or in a bare container there is no runtime
        # folder either, so no Wayland display can be there: still only the
        # game's own line is said (the lock is in ~/.cache then).
        for also_unset in ((), ("XDG_RUNTIME_DIR",)):
            with self.subTest(also_unset=also_unset):
                runtime = tempfile.mkdtemp(prefix="hono-run-")
                self.addCleanup(shutil.rmtree, runtime, True)
                unseen = Game(self.display, PROGRAM, ROOT, runtime,
                              unset=("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER")
                              + also_unset)
                self.addCleanup(unseen.close)
                self.assertEqual(unseen.wait_exit(5), 255, "start-up failure exits with -1")
                self.assertEqual(unseen.errors(),
                                 "honopiriemura: no display to open the window on (DISPLAY is not set)\n")
                self.assertEqual(unseen.processes_in_its_runtime_folder(), [], "processes left behind")
                self.assertFalse(unseen.lock_is_held(), "the single-copy lock is still held")
                # A start right after it, on the display, with the same lock
                # folder, works, and says nothing.
                game = self.start_game(runtime_dir=runtime, unset=also_unset)
                self.wait_running(game)
                self.display.hold_key("Escape")
                self.assert_ends(game)
                self.assertEqual(game.errors(), "")

    # Playing it.

    def next_place(self, game, left):
        """Her (frame, left, top) as soon as she is drawn at another left
        than `left`, in a shot without the pointer over her."""
        def moved():
            found = find_walker(game.screenshot())
            return found[0] if len(found) == 1 and found[0][1] != left else None
        return wait_for("she moves on", 2, moved, interval=0.02)

    def click(self, game, point, also_held=()):
        """A left click whose click point (the pointer's position plus
        HIT_OFFSET) is at `point` in the window; then the pointer leaves.
        The buttons of `also_held` are down all through the left button's
        press: pressed before it, released after it."""
        origin = self.display.screen_origin(game.window_id)
        self.display.move_pointer(origin[0] + point[0] - HIT_OFFSET[0],
                                  origin[1] + point[1] - HIT_OFFSET[1])
        for button in also_held:
            self.display.button_down(button)
        self.display.hold_button(1)
        for button in reversed(also_held):
            self.display.button_up(button)
        self.display.move_pointer(*OFF_WINDOW)

    def clicks_on_her(self, game, clicks):
        """Clicks as `clicks` lists them, (below_top, also_held, turns) each,
        while she walks right along row 1 for some seconds after the start,
        at a fixed height, so the click point's height decides a hit: just
        above her top edge misses, just below it hits. The click point aims
        at her middle across, a few steps ahead of her, as she walks on while
        the click is on its way. After each click she must have turned, or
        not, as `turns` says."""
        _, x, _ = the_walker(self.first_with_walker(game))
        lead = 3 * STEP
        for below_top, also_held, turns in clicks:
            with self.subTest(below_top=below_top, also_held=also_held):
                frame, x, y = self.next_place(game, x)
                self.assertIn(frame, (2, 3), "she faces right before the click")
                self.click(game, (x + WALKER_SIDE // 2 + lead, y + below_top), also_held)
                _, x, _ = self.next_place(game, x)
                frame, moved_to, _ = self.next_place(game, x)
                if turns:
                    self.assertIn(frame, (0, 1), "she faces left")
                    self.assertLess(moved_to, x, "she walks left")
                else:
                    self.assertIn(frame, (2, 3), "she still faces right")
                    self.assertGreater(moved_to, x, "she still walks right")
                x = moved_to
        self.assertTrue(game.running())
        self.display.hold_key("Escape")
        self.assert_ends(game)

    def test_click_on_her_turns_her(self):
        self.clicks_on_her(self.start_game(), ((-2, (), False), (2, (), True)))

    @not_on_windows("it knows five mouse buttons, and wine passes X's tenth on as none")
    def test_left_button_with_a_sixth_button_on_her_is_no_press(self):
        # X button 10 is SDL's sixth (X's 4 to 7 are the wheel, 8 and 9 the
        # side buttons); the left button held with it is no press. The plain
        # click after it shows that the aim was on her.
        self.clicks_on_her(self.start_game(), ((2, (10,), False), (2, (), True)))

    def test_reaches_the_goal_and_a_click_ends_it(self):
        launched = time.monotonic()
        game = self.start_game()
        wait_for("the clear picture", 60,
                 lambda: game.screenshot().shows(PICTURES.clear, 0, 0), interval=0.25)
        # Her 436th tick is the first on the goal, and a tick takes 50 ms.
        self.assertGreater(time.monotonic() - launched, (FIRST_GOAL_TICK - 1) * TICK * 0.9)
        # The clear picture stays until the click.
        time.sleep(0.3)
        self.assertTrue(game.running())
        self.assertEqual(game.screenshot().mismatches(PICTURES.clear, 0, 0), 0)
        origin = self.display.screen_origin(game.window_id)
        self.display.move_pointer(origin[0] + WIDTH // 2, origin[1] + HEIGHT // 2)
        self.display.hold_button(1)
        self.assert_ends(game)

    def test_without_pictures_the_window_stays_black(self):
        with tempfile.TemporaryDirectory() as empty:
            game = self.start_game(cwd=empty)
            for _ in range(5):
                self.assertTrue(game.screenshot().is_black())
                time.sleep(0.2)
            self.assertTrue(game.running())
            self.display.hold_key("Escape")
            self.assert_ends(game)

    def test_stands_still_without_the_focus(self):
        game = self.start_game()
        self.wait_running(game)
        # Focus on a small window of our own, away from the game's.
        other = self.display.other_window(xsession.SCREEN_SIZE[0] - 80, xsession.SCREEN_SIZE[1] - 60)
        self.display.focus(other)
        self.wait_still(game)
        cpu, wall = game.cpu_seconds(), time.monotonic()
        shots = []
        for _ in range(4):
            time.sleep(0.4)
            shots.append(game.screenshot().rgb)
        used = (game.cpu_seconds() - cpu) / (time.monotonic() - wall)
        self.assertTrue(all(s == shots[0] for s in shots), "the picture changes while paused")
        self.assertLess(used, 0.02, "share of a core used while paused")
        self.assertTrue(game.running())

        # With the focus back it goes on.
        offset = offset_of(game.screenshot())
        self.assertIsNotNone(offset)
        self.display.focus(game.window_id)
        self.wait_moved(game, offset, timeout=5)
        self.display.hold_key("Escape")
        self.assert_ends(game)

    def test_uncovered_while_standing_still_shows_its_frame_again(self):
        game = self.start_game()
        self.wait_running(game)
        # A window of the test's own over the walls of rows 5 and 6, columns
        # 2 to 13, takes the focus: the game stands still under it. (There
        # is no window manager, and nothing keeps a covered window's pixels.)
        rows, columns = range(5, 7), range(2, 14)
        covered = [(r, c) for r in rows for c in columns]
        self.assertEqual({STAGE[r][c] for r, c in covered}, {"1"})
        box = (columns[0] * CELL, rows[0] * CELL, len(columns) * CELL, len(rows) * CELL)
        origin = self.display.screen_origin(game.window_id)
        cover = self.display.other_window(origin[0] + box[0], origin[1] + box[1], *box[2:])
        self.display.focus(cover)
        still = self.wait_still(game)
        block = PICTURES.tiles["1"]

        def walls_shown(shot):
            return all(shot.shows(block, c * CELL, r * CELL) for r, c in covered)
        self.assertFalse(walls_shown(still), "the window's picture shows the cover")
        frame, x, y = the_walker(still)
        offset = backdrop_offset(still, [walker_box(x, y)])
        self.assertIsNotNone(offset)

        # Uncovered while it still stands still, it shows the frame it
        # stood still on again: the walls where the cover was, every other
        # cell as before, her where she was, and no new frame follows.
        self.display.destroy_window(cover)
        shot = self.shot_where(game, "the uncovered walls show again", walls_shown, timeout=3)
        self.assertEqual(cells_unlike_their_tiles(shot, offset, [walker_box(x, y)]), {},
                         "cells (row, column) with pixels unlike their tile")
        self.assertEqual(the_walker(shot), (frame, x, y))
        time.sleep(0.3)
        self.assertEqual(game.screenshot().rgb, shot.rgb, "the picture changes while paused")

        # With the focus back it goes on.
        self.display.focus(game.window_id)
        self.wait_moved(game, offset, timeout=5)
        self.display.hold_key("Escape")
        self.assert_ends(game)

    def test_presents_at_about_the_display_rate(self):
        game = self.start_game()
        self.wait_running(game)
        # The backdrop moves one pixel a frame. Screenshots follow each
        # other some 30 ms apart, far less than the 300 frames after which
        # the offset repeats would take even unpaced (thousands a second).
        times, offsets = [], []
        while not times or times[-1] - times[0] < 1.5:
            shot = game.screenshot(times)
            offsets.append(offset_of(shot))
        self.assertNotIn(None, offsets)
        frames = sum((b - a) % BACKDROP_PERIOD for a, b in zip(offsets, offsets[1:]))
        rate = frames / (times[-1] - times[0])
        self.assertGreater(rate, 30)
        self.assertLess(rate, 90)
        self.display.hold_key("Escape")
        self.assert_ends(game)


def main():
    global PROGRAM, PICTURES, WINDOWS, WAITS
    args = sys.argv[1:]
    run_with = []
    if args[:1] == ["--run-with"] and len(args) >= 2:
        run_with = shlex.split(args[1])
        # The game starts in folders of the tests' choosing.
        if os.sep in run_with[0]:
            run_with[0] = os.path.abspath(run_with[0])
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    PROGRAM = run_with + [os.path.abspath(args[0])]
    WINDOWS = args[0].lower().endswith(".exe")
    WAITS = WINE_WAITS if WINDOWS else NATIVE_WAITS
    PICTURES = Pictures(os.path.join(ROOT, "data", "image"))
    unittest.main(argv=[sys.argv[0]] + args[1:], verbosity=2)


if __name__ == "__main__":
    main()

"""The game in a real window of its own X server, and what a test sees of it.

A Display is a private Xvfb on a free display number; a Game is the built
program started in it with a private XDG_RUNTIME_DIR (the single-copy lock
lives there). Keys and mouse go through XTEST as a real keyboard and mouse
would give them (keys by name through xdotool); screenshots, window
properties and window-manager messages come straight from the server through
python-xlib. Pictures are read with ImageMagick. Only the Python standard
library and those three are used; nothing here installs anything.
"""

import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay, error as xerror, protocol
from Xlib.ext import xtest

SCREEN_SIZE = (1024, 768)
WIDTH, HEIGHT = 640, 480
CELL = 30
LOCK_NAME = "honopiriemura.lock"   # the single-copy lock, in the runtime folder or ~/.cache


def _end_with_parent():
    """Runs in each child before exec: it gets SIGTERM when the test ends,
    however the test ends (even killed by a timeout)."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM)


def wait_for(what, timeout, probe, interval=0.05):
    """Calls probe until it returns something true and returns that; fails
    with `what` once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"{what}: not within {timeout} s")
        time.sleep(interval)


def stop_process(proc, timeout=5):
    """Ends a child we started: SIGTERM, then SIGKILL if it lingers."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Display:
    """A private Xvfb, 1024 x 768 at 24 bits, on a display number it picks
    itself (-displayfd), so that tests can run side by side. It never resets
    (-noreset): a reset whenever the last client leaves could take the window
    of a game that is just connecting."""

    def __init__(self, start_timeout=20):
        ready, report = os.pipe()
        # What the server says goes to a file: it notes every display number
        # it finds taken, which only matters when it does not start.
        self.log = tempfile.TemporaryFile()
        try:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(report), "-screen", "0",
                 "%dx%dx24" % SCREEN_SIZE, "-nolisten", "tcp", "-noreset"],
                pass_fds=(report,), stdin=subprocess.DEVNULL, stdout=self.log,
                stderr=subprocess.STDOUT, preexec_fn=_end_with_parent)
        finally:
            os.close(report)
        try:
            number = self._read_display_number(ready, start_timeout)
        except AssertionError as failure:
            stop_process(self.server)
            self.log.seek(0)
            raise AssertionError(f"{failure}; it said:\n{self.log.read().decode(errors='replace')}")
        except BaseException:
            stop_process(self.server)
            raise
        finally:
            os.close(ready)
        self.name = ":" + number
        # UTF-8 for the caption as xdotool prints it.
        self.env = dict(os.environ, DISPLAY=self.name, LC_ALL="C.UTF-8")
        self.env.pop("SDL_VIDEODRIVER", None)
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self._check_pixel_layout()

    def _read_display_number(self, ready, timeout):
        text = b""
        deadline = time.monotonic() + timeout
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([ready], [], [], left)[0]:
                raise AssertionError(f"Xvfb did not start within {timeout} s")
            chunk = os.read(ready, 16)
            if not chunk:
                raise AssertionError("Xvfb ended before it was ready")
            text += chunk
        return text.decode().strip()

    def _check_pixel_layout(self):
        # Screenshots are read as 32-bit little-endian pixels with red in
        # bits 16..23, which is what Xvfb's 24-bit screen uses here.
        screen = self.x.screen()
        visual = next(v for d in screen.allowed_depths if d.depth == 24
                      for v in d.visuals if v.visual_id == screen.root_visual)
        formats = {f.depth: f.bits_per_pixel for f in self.x.display.info.pixmap_formats}
        layout = (screen.root_depth, formats.get(24), visual.red_mask, visual.green_mask,
                  visual.blue_mask, self.x.display.info.image_byte_order)
        if layout != (24, 32, 0xFF0000, 0x00FF00, 0x0000FF, X.LSBFirst):
            raise AssertionError(f"unexpected screen pixel layout {layout}")

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
        stop_process(self.server)
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Input, through XTEST, as a real keyboard and mouse would give it: keys
    # through xdotool, which knows their names; the pointer and the buttons
    # straight from this process, so that a click follows the screenshot it
    # was aimed by without a program to start in between (on a busy machine
    # that took long enough for her to walk out of reach).

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              stdout=subprocess.PIPE, encoding="utf-8").stdout

    def move_pointer(self, x, y):
        """Moves the pointer to screen position (x, y)."""
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        self.x.sync()
        at = self.root.query_pointer()
        if (at.root_x, at.root_y) != (x, y):
            raise AssertionError(f"the pointer is at {(at.root_x, at.root_y)}, not at {(x, y)}")

    def button_down(self, button):
        xtest.fake_input(self.x, X.ButtonPress, button)
        self.x.sync()

    def button_up(self, button):
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()

    def hold_key(self, key, seconds=0.15):
        """Presses and releases a key, holding it long enough for the game,
        which reads the keyboard once a frame, to see it down."""
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def hold_button(self, button=1, seconds=0.15):
        """Presses and releases a mouse button, held as hold_key holds."""
        self.button_down(button)
        time.sleep(seconds)
        self.button_up(button)

    def focus(self, window_id):
        """Gives the keyboard focus to a window (XSetInputFocus) and waits
        until the server has it there."""
        self.xdotool("windowfocus", "--sync", window_id)

    # Windows.

    def window(self, window_id):
        return self.x.create_resource_object("window", window_id)

    def windows_of(self, pid):
        """The ids of the windows whose _NET_WM_PID is pid."""
        found = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return [int(line) for line in found.stdout.split()]

    def caption(self, window_id):
        """The window's caption as a window manager shows it: _NET_WM_NAME
        in UTF-8."""
        prop = self.window(window_id).get_full_property(
            self.x.intern_atom("_NET_WM_NAME"), self.x.intern_atom("UTF8_STRING"))
        return None if prop is None else bytes(prop.value).decode("utf-8")

    def is_viewable(self, window_id):
        return self.window(window_id).get_attributes().map_state == X.IsViewable

    def client_size(self, window_id):
        geometry = self.window(window_id).get_geometry()
        return geometry.width, geometry.height

    def screen_origin(self, window_id):
        """Where the window's client area starts on the screen."""
        origin = self.window(window_id).translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y

    def ask_to_close(self, window_id):
        """Asks the window's owner to close it, as a window manager's close
        button does: a WM_DELETE_WINDOW client message."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        window = self.window(window_id)
        if delete not in (window.get_wm_protocols() or []):
            raise AssertionError("the window does not take WM_DELETE_WINDOW")
        message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=0)
        self.x.sync()

    def other_window(self, x, y, width=60, height=40):
        """Maps a small window of this test's own at (x, y) on the screen:
        somewhere else for the input focus to go. Returns its id."""
        screen = self.x.screen()
        window = self.root.create_window(x, y, width, height, 0, screen.root_depth,
                                         X.InputOutput, X.CopyFromParent,
                                         background_pixel=screen.white_pixel,
                                         override_redirect=True)
        window.map()
        self.x.sync()
        wait_for("the other window is mapped", 5, lambda: self.is_viewable(window.id))
        return window.id

    def destroy_window(self, window_id):
        """Destroys a window of this test's own, such as other_window's."""
        self.window(window_id).destroy()
        self.x.sync()

    def screenshot(self, window_id, times=None):
        """The window's client area as a Shot. With a list for `times`, the
        moment the picture was taken is appended to it (the middle of the
        request, by the monotonic clock)."""
        before = time.monotonic()
        image = self.window(window_id).get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF)
        after = time.monotonic()
        if times is not None:
            times.append((before + after) / 2)
        data = bytes(image.data)
        if len(data) != WIDTH * HEIGHT * 4:
            raise AssertionError(f"screenshot has {len(data)} bytes")
        rgb = bytearray(WIDTH * HEIGHT * 3)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        return Shot(bytes(rgb))


def differing_pixels(want, got):
    """How many pixels two equally long runs of RGB bytes differ in."""
    return sum(1 for i in range(0, len(want), 3) if want[i:i + 3] != got[i:i + 3])


class Shot:
    """A 640 x 480 screenshot as RGB bytes, row by row."""

    def __init__(self, rgb):
        self.rgb = rgb

    def row(self, y, x0=0, x1=WIDTH):
        return self.rgb[(y * WIDTH + x0) * 3:(y * WIDTH + x1) * 3]

    def is_black(self):
        return self.rgb.count(0) == len(self.rgb)

    def shows(self, picture, left, top):
        """Whether the shot shows every opaque pixel of the picture drawn
        with its top-left at (left, top)."""
        return self.mismatches(picture, left, top, first_only=True) == 0

    def mismatches(self, picture, left, top, first_only=False):
        """How many pixels the picture, drawn with its top-left at (left,
        top), draws opaquely but the shot shows differently (within the
        window). With (left, top) off the window it counts nothing."""
        bad = 0
        for py, spans in enumerate(picture.opaque_spans):
            y = top + py
            if not 0 <= y < HEIGHT:
                continue
            for x0, x1 in spans:
                a, b = max(x0, -left), min(x1, WIDTH - left)
                if a >= b:
                    continue
                want = picture.rgb_row(py, a, b)
                got = self.row(y, left + a, left + b)
                if want != got:
                    if first_only:
                        return 1
                    bad += differing_pixels(want, got)
        return bad

    def save_png(self, path):
        """Writes the shot as a PNG file (through ImageMagick)."""
        # -strip: no dates in the file, so the same picture gives the same file.
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgb:-", "-strip",
                        "png:" + path], input=self.rgb, check=True)


def read_pictures(paths):
    """The PNG files as Pictures, in the order given, read by one call of
    ImageMagick (one call a file costs seconds when tests run side by
    side)."""
    # One thread: tests run side by side and the pictures are small.
    pam = subprocess.run(["convert", *paths, "-depth", "8", "pam:-"], check=True,
                         stdout=subprocess.PIPE,
                         env=dict(os.environ, MAGICK_THREAD_LIMIT="1")).stdout
    pictures = []
    for path in paths:
        end = pam.index(b"ENDHDR\n") + len(b"ENDHDR\n")
        header = dict(line.split(b" ", 1) for line in pam[:end].splitlines()[1:-1])
        width, height, depth = (int(header[key]) for key in (b"WIDTH", b"HEIGHT", b"DEPTH"))
        size = width * height * depth
        if depth not in (3, 4) or len(pam) < end + size:
            raise AssertionError(f"{path}: unexpected PAM layout, depth {depth}")
        pictures.append(Picture(width, height, depth, pam[end:end + size]))
        pam = pam[end + size:]
    if pam:
        raise AssertionError("ImageMagick gave more pictures than were asked for")
    return pictures


class Picture:
    """One of the game's PNG pictures, read through ImageMagick as RGB or
    RGBA samples. Which pixels the game draws opaquely follows the kit: with
    an alpha channel those of alpha 255, without one all but pure black
    (black is the transparent colour of pictures without alpha)."""

    def __init__(self, width, height, depth, samples):
        self.width, self.height = width, height
        count = self.width * self.height
        self.rgb = bytearray(count * 3)
        for channel in range(3):
            self.rgb[channel::3] = samples[channel::depth]
        if depth == 4:
            self.alpha = samples[3::4]
        else:
            # Alpha 0 where red, green and blue are all 0, else 255.
            either = (int.from_bytes(self.rgb[0::3], "big") | int.from_bytes(self.rgb[1::3], "big")
                      | int.from_bytes(self.rgb[2::3], "big"))
            self.alpha = either.to_bytes(count, "big").translate(bytes([0] + [255] * 255))
        rows = [self.alpha[y * self.width:(y + 1) * self.width] for y in range(self.height)]
        # The runs [x0, x1) of each row that are fully opaque, and fully
        # transparent.
        self.opaque_spans = [[m.span() for m in re.finditer(rb"\xff+", row)] for row in rows]
        self.clear_spans = [[m.span() for m in re.finditer(rb"\x00+", row)] for row in rows]

    def rgb_row(self, y, x0, x1):
        return bytes(self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3])


class Game:
    """The built program, started by `command` (the program's path, or a
    list: a runner and the program) in a Display with a private runtime
    folder, from a chosen working folder. The variables named in `unset` are
    taken out of its environment. Where XDG_RUNTIME_DIR is one of them, the
    private folder is the game's HOME instead, so that the lock, which then
    lives in ~/.cache, is the test's own and the user's home is left alone.
    What it writes on standard error is kept for errors() and passed on when
    the game is closed."""

    def __init__(self, display, command, cwd, runtime_dir=None, unset=()):
        self.display = display
        self.own_runtime_dir = runtime_dir is None
        self.runtime_dir = tempfile.mkdtemp(prefix="hono-run-") if runtime_dir is None else runtime_dir
        os.chmod(self.runtime_dir, 0o700)
        # The variable that names the private folder, and so tells the
        # game's processes from any other's.
        self._folder_variable = "HOME" if "XDG_RUNTIME_DIR" in unset else "XDG_RUNTIME_DIR"
        self.lock_folder = (os.path.join(self.runtime_dir, ".cache") if self._folder_variable == "HOME"
                            else self.runtime_dir)
        env = dict(display.env)
        for name in unset:
            env.pop(name, None)
        env[self._folder_variable] = self.runtime_dir
        self._errors = tempfile.TemporaryFile()
        command = [command] if isinstance(command, str) else list(command)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stderr=self._errors, preexec_fn=_end_with_parent)
        self.window_id = None

    def errors(self):
        """What the game has written on standard error so far, its lines
        ending in \n (a Windows program ends them in \r\n)."""
        self._errors.seek(0)
        return self._errors.read().decode(errors="replace").replace("\r\n", "\n")

    def lock_is_held(self):
        """Whether any process holds the single-copy lock in the game's
        lock folder."""
        try:
            fd = os.open(os.path.join(self.lock_folder, LOCK_NAME), os.O_RDONLY)
        except FileNotFoundError:
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
        except BlockingIOError:
            return True
        finally:
            os.close(fd)

    def processes_in_its_runtime_folder(self):
        """The ids of the processes that run with the game's private folder
        (as XDG_RUNTIME_DIR, or as HOME): the game, while it runs, and
        anything it started."""
        marker = (b"\0" + self._folder_variable.encode() + b"=" + os.fsencode(self.runtime_dir) + b"\0")
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if marker in b"\0" + environ.read() + b"\0":
                        found.append(int(entry))
            except (OSError, ValueError):
                pass
        return found

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait_for_window(self, timeout=20):
        """Waits until the game has a window and it is on the screen (the
        first of its windows, if several); returns the window's id."""
        def shown():
            if not self.running():
                raise AssertionError(f"the game ended with {self.proc.returncode} "
                                     "before its window was shown")
            for window_id in self.display.windows_of(self.pid):
                try:
                    if self.display.is_viewable(window_id):
                        return window_id
                except xerror.XError:
                    pass
            return None
        self.window_id = wait_for("the game's window appears", timeout, shown)
        # How long the start took, for the test's log (ctest shows it with
        # --verbose, or when the test fails).
        print(f"the game's window was shown {time.monotonic() - self.started:.2f} s after its start",
              file=sys.stderr)
        return self.window_id

    def wait_exit(self, timeout=10):
        """The exit status, waiting at most `timeout` seconds for it."""
        asked = time.monotonic()
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game still runs {timeout} s later") from None
        print(f"the game ended {time.monotonic() - asked:.2f} s after the test began to wait "
              f"({time.monotonic() - self.started:.2f} s after its start)", file=sys.stderr)
        return status

    def cpu_seconds(self):
        """User plus system processor time the game has used so far."""
        with open(f"/proc/{self.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def screenshot(self, times=None):
        return self.display.screenshot(self.window_id, times)

    def close(self):
        stop_process(self.proc)
        if not self._errors.closed:
            sys.stderr.write(self.errors())
            self._errors.close()
        if self.own_runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

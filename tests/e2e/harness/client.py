"""The corvane client on the desktop: starting it, its launcher and login
windows, the way into the game through the login page, its web processes."""
import collections
import os
import signal
import subprocess
import time

from .base import LOAD_DEADLINE, STEP_DEADLINE, Failure, end_process, wait_until, within
from .display import cloaked, geometry
from .pixels import skin_size

# The login window's place on the launcher, and the login page's links
# (tests/site/root/qtbx/dlqn/index.php): centres in the login window.
LOGIN_OFFSET = (435, 198)
LOGIN_SIZE = (595, 370)
LOGIN_PANEL = (140, 20)
LINKS = {name: (LOGIN_PANEL[0] + x, LOGIN_PANEL[1] + y) for name, (x, y) in {
    "enter": (26 + 60, 140 + 16),
    "minimize": (156 + 32, 140 + 16),
    "exit": (230 + 32, 140 + 16),
    "upper": (26 + 61, 230 + 13),
}.items()}
# What LINKS["enter"] asks the site for.
GAME_PAGE = "/game/play.php?server=1"


# "是" in the add-account dialog, and the login page's "二区" link (a centre in
# the login window).
YES_IN_DIALOG = (108 + 36, 112 + 11)
SECOND_SERVER = (LOGIN_PANEL[0] + 26 + 28, LOGIN_PANEL[1] + 190 + 13)


def toolbar_item(width, name):
    """Client point on a toolbar item of a game window `width` wide: the
    toolbar ends 6 pixels left of the minimise button; from the right come the
    tools item (with its drop-down part), three 22-pixel icon items (the last
    "tb_minimize") and "登陆其他账号" ("tb_addaccount")."""
    close_w = skin_size("Btn_FrmClose")[0] // 4
    restore_w = skin_size("Btn_Frmrestore")[0] // 4
    min_w = skin_size("Btn_Frmmin")[0] // 4
    tool_w = 16 + 3 + (skin_size("img_tb_dropdown")[0] + 2) // 4
    right = 1 + width - close_w - restore_w - min_w - 6
    x = {"tb_tool": right - tool_w + 9, "tb_minimize": right - tool_w - 11,
         "tb_addaccount": right - tool_w - 22 * 3 - 15}[name]
    return x, 1 + 2 + 12


def add_account_item(width):
    """Client point on the game window's "登陆其他账号" toolbar item."""
    return toolbar_item(width, "tb_addaccount")


class Client:
    """One corvane process on the desktop: `proc`, and once `find_windows` has
    run, its launcher ("TFFrmMain") and login ("TFFrmLogin") window ids."""

    def __init__(self, path, env, stderr_path=None, args=()):
        self.stderr_path = stderr_path
        stderr = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
        self.proc = subprocess.Popen([path] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        if stderr_path:
            stderr.close()
        self.launcher = None
        self.login = None

    def find_windows(self, desktop, known=()):
        """Waits for the launcher and the login window; windows in `known`
        (another client's) do not count."""
        def fresh(cls):
            if self.proc.poll() is not None:
                raise Failure("the client ended with status %d" % self.proc.returncode)
            return [w for w in desktop.visible_windows(cls) if w not in known]
        self.launcher = wait_until(lambda: fresh("TFFrmMain"), LOAD_DEADLINE, "the launcher")[0]
        self.login = wait_until(lambda: fresh("TFFrmLogin"), LOAD_DEADLINE, "the login window")[0]

    def wait_placed(self, desktop):
        """Waits until the login window shows over the launcher at its offset
        (it waits there cloaked, under an empty shape, until its page has
        loaded and been drawn)."""
        def placed():
            lx, ly, _, _ = geometry(desktop, self.launcher)
            gx, gy, gw, gh = geometry(desktop, self.login)
            return (gx - lx, gy - ly, gw, gh) == LOGIN_OFFSET + LOGIN_SIZE and not cloaked(desktop, self.login)
        wait_until(placed, LOAD_DEADLINE, "the login page to show over the launcher")

    def stderr_text(self):
        if not self.stderr_path or not os.path.exists(self.stderr_path):
            return ""
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def stop(self):
        return end_process(self.proc, STEP_DEADLINE)


class _Running:
    """Stands in for the Popen of a process this script did not start."""

    @staticmethod
    def poll():
        return None


class ExtraInstance(Client):
    """An instance the client started itself (the add-account dialog's
    "是"): its windows, found beside the `known` ones, and its process."""

    def __init__(self, desktop, known):  # noqa: super().__init__ would start a process
        self.stderr_path = None
        self.proc = _Running()
        self.launcher = self.login = None
        self.find_windows(desktop, known)
        self.pid = int(desktop.xdotool("getwindowpid", self.launcher).strip())

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except OSError:
            pass


def start_client(desktop, path, out_dir=None, name="client", env=None, args=()):
    """Starts the corvane binary at `path` on the desktop and returns its
    Client, its launcher and login windows found. Its stderr goes to
    `out_dir`/`name`.stderr (nowhere without `out_dir`); `env` defaults to the
    desktop's, which Desktop.use_site points at the suite's site."""
    stderr_path = os.path.join(out_dir, name + ".stderr") if out_dir else None
    client = Client(path, desktop.env if env is None else env, stderr_path, args)
    try:
        client.find_windows(desktop)
    except Failure:
        client.stop()
        raise
    return client


GameWindow = collections.namedtuple("GameWindow", "client window site mark")
GameWindow.__doc__ = """What open_game_through_login gives: the Client, the id of its
"TFFrmBrowser" window, the Site, and the place in the site's log from just
before the click (site.requests_since(mark) are the game's requests)."""


def open_game_through_login(desktop, client, site, link="enter"):
    """Opens the game the real way: waits for `client`'s login page to lie
    over its launcher, clicks the page's game link (LINKS[link]), and waits
    until the game window ("TFFrmBrowser") is mapped, the launcher and the
    login window are hidden, and the site has been asked for the game page
    (GAME_PAGE). Returns a GameWindow; raises Failure when any of that does
    not happen in time.

        client = start_client(desktop, args.client, args.out)
        game = open_game_through_login(desktop, client, site)
        geometry(desktop, game.window)
    """
    client.wait_placed(desktop)
    mark = site.mark()
    deadline = time.monotonic() + LOAD_DEADLINE
    while True:
        desktop.click_at(client.login, *LINKS[link])
        # A click the page was not yet ready for is lost; it is made again
        # only while the way in still shows and the game window does not.
        shown = within(lambda: desktop.visible_windows("TFFrmBrowser"), STEP_DEADLINE)
        if shown or time.monotonic() > deadline:
            break
        if client.proc.poll() is not None:
            raise Failure("the client ended with status %d" % client.proc.returncode)
        if client.login not in desktop.visible_windows("TFFrmLogin"):
            break
    window = wait_until(lambda: desktop.visible_windows("TFFrmBrowser"), STEP_DEADLINE, "the game window")[0]
    wait_until(lambda: not desktop.visible_windows("TFFrmMain"), STEP_DEADLINE, "the launcher to hide")
    wait_until(lambda: not desktop.visible_windows("TFFrmLogin"), STEP_DEADLINE, "the login to hide")
    wait_until(lambda: site.requested(GAME_PAGE, mark), LOAD_DEADLINE, "the game page to be requested")
    return GameWindow(client, window, site, mark)



def web_processes(parent):
    """Pids of a program's web content processes (its children)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == parent and name.startswith("WebKitWebProces"):
            found.append(int(entry))
    return found


def kill_web_processes(parent):
    """Kills a program's web content processes, as a crash would."""
    killed = 0
    for pid in web_processes(parent):
        try:
            os.kill(pid, 9)
            killed += 1
        except ProcessLookupError:
            pass
    return killed


"""The end-to-end harness: a private X display with a window manager and a
tray, the demo site on a free loopback port, the client and the probe
programs driven from outside, screenshots and sound measured. See README.md
in this folder for how a suite is written.

Every wait is for a condition with a deadline; nothing sleeps to synchronise.
"""
from .base import (HERE, LOAD_DEADLINE, PAGES, SITE_ROOT, SKIN, SKIN_BG, STEP_DEADLINE, Checks, Failure,  # noqa: F401
                   end_process, wait_until, within)
from .client import (GAME_PAGE, LINKS, LOGIN_OFFSET, LOGIN_PANEL, LOGIN_SIZE, SECOND_SERVER,  # noqa: F401
                     YES_IN_DIALOG, Client, ExtraInstance, GameWindow, add_account_item, kill_web_processes, toolbar_item,
                     open_game_through_login, start_client, web_processes)
from .display import Desktop, cloaked, compositor_running, geometry, start_xvfb  # noqa: F401
from .pixels import close, pixel, read_png, skin_size  # noqa: F401
from .probe import Probe  # noqa: F401
from .site import Site, SiteHandler, SiteServer, unused_base_url  # noqa: F401
from .sound import AUDIBLE, SLICE, Listening, NullSink, Recorder  # noqa: F401
from .suite import ProbeRun, probe_suite, suite_main  # noqa: F401

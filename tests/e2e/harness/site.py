"""The demo site (tests/site/root) and the end-to-end pages (tests/e2e/pages,
under /e2e/), served on loopback in a thread of the suite."""
import http.server
import os
import socket
import socketserver
import threading
import urllib.parse

from .base import PAGES, SITE_ROOT, Failure


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    log = []

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=SITE_ROOT, **kwargs)

    def translate_path(self, path):
        parsed = urllib.parse.urlsplit(path).path
        if parsed.startswith("/e2e/"):
            name = os.path.basename(parsed)
            return os.path.join(PAGES, name)
        return super().translate_path(path)

    def guess_type(self, path):
        if path.endswith(".php"):
            return "text/html; charset=utf-8"
        if path.endswith(".html"):
            return "text/html; charset=utf-8"
        return super().guess_type(path)

    def do_GET(self):
        SiteHandler.log.append(self.path)
        super().do_GET()

    def reply(self, body, kind):
        """Answers 200 with `body`, never cached: a page's poll or report
        must reach the site each time."""
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        pass


class SiteServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


class Site:
    """The demo site and the end-to-end pages, served in a thread.

    `base` is the address to serve at, as "http://HOST:PORT"; without it, or
    with port 0, the site takes a free port of its own (on 127.0.0.1 unless
    `base` names another host), so suites run at once never meet. The client
    is told the address through its environment (Desktop.use_site).
    `handler` may be a subclass of SiteHandler. `log` is the list of request
    paths, shared by every Site."""

    def __init__(self, base=None, handler=SiteHandler):
        if base:
            parts = urllib.parse.urlsplit(base)
            address = (parts.hostname, parts.port or 0)
        else:
            address = ("127.0.0.1", 0)
        try:
            self.server = SiteServer(address, handler)
        except OSError as e:
            raise Failure("cannot serve the site at %s:%d: %s" % (address[0], address[1], e))
        self.base_url = "http://%s:%d" % (address[0], self.server.server_address[1])
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    @property
    def log(self):
        return SiteHandler.log

    def mark(self):
        """A place in the log, for `requests_since`."""
        return len(SiteHandler.log)

    def requests_since(self, mark=0):
        return SiteHandler.log[mark:]

    def requested(self, prefix, mark=0):
        """The first path from `mark` on that starts with `prefix`, else None."""
        return next((p for p in SiteHandler.log[mark:] if p.startswith(prefix)), None)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()



def unused_base_url():
    """A loopback address where nothing listens (a free port, taken and given
    back): a site that is down, whose connections are refused."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d" % s.getsockname()[1]

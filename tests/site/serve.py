#!/usr/bin/env python3
"""The demo game site: static pages from root/, .php served as HTML, and the
version service. Used by scripts/demo.sh and the end-to-end tests.

    serve.py [--port 18631] [--bind 127.0.0.1] [--log FILE] [--version-reply TEXT]
"""
import argparse
import http.server
import os
import socketserver
import sys
import urllib.parse

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "root")


class Handler(http.server.SimpleHTTPRequestHandler):
    version_reply = "version=1.00\r\nurl=http://127.0.0.1:18631/download/"
    log_file = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def guess_type(self, path):
        if path.endswith(".php"):
            return "text/html; charset=utf-8"
        return super().guess_type(path)

    def do_GET(self):
        if self.log_file:
            with open(self.log_file, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/client/qtbx/version.php":
            body = self.version_reply.encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if url.path in ("/pay.php", "/bbs.php", "/download/"):
            body = ("<!doctype html><meta charset=utf-8><title>Corvane demo</title>"
                    "<h1>%s</h1>" % url.path).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, fmt, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=18631)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--log")
    parser.add_argument("--version-reply")
    args = parser.parse_args()
    Handler.log_file = args.log
    if args.version_reply is not None:
        Handler.version_reply = args.version_reply
    with Server((args.bind, args.port), Handler) as server:
        print("demo site on http://%s:%d" % (args.bind, args.port), flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

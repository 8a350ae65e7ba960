#!/usr/bin/env python3
"""A stand-in upload service whose /register answers a token of SIZE bytes
(default 68,000,000). Prints "listening on http://127.0.0.1:PORT" and counts
registrations on GET /__count."""
import http.server
import sys

SIZE = int(sys.argv[1]) if len(sys.argv) > 1 else 68_000_000
BODY = b'{"token":"' + b"t" * SIZE + b'"}'
registrations = 0


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def cors(self):
        self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin") or "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "Authorization, Content-Type")

    def answer(self, status, body=b"", kind="application/json"):
        self.send_response(status)
        self.cors()
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_OPTIONS(self):
        self.answer(204)

    def do_GET(self):
        self.answer(200, str(registrations).encode(), "text/plain") if self.path == "/__count" else self.answer(404)

    def do_POST(self):
        global registrations
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path != "/register":
            return self.answer(404)
        registrations += 1
        self.answer(200, BODY)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(f"listening on http://127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()

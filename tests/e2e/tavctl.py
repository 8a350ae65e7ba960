#!/usr/bin/env python3
"""Drives a running test build of Tavimor through its automation socket
($XDG_RUNTIME_DIR/tavimor-automation.sock).

  tavctl.py invoke NAME [ARGS_JSON] [--window LABEL]
      prints the command's reply as JSON; on a rejection prints the text to
      stderr and exits 1
  tavctl.py eval LABEL SCRIPT
      runs SCRIPT (an async function body, e.g. 'return document.title') in
      that window's page and prints the JSON value; exits 1 on an exception
  tavctl.py windows
      prints {"main": {"exists": true, "visible": true}, ...}
  tavctl.py events
      prints {"ok":true} once subscribed, then every event sent to the pages,
      one JSON line each ({"event":NAME,"payload":...}), until killed
"""
import json
import os
import socket
import sys


def connect(timeout=None):
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], "tavimor-automation.sock")
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.connect(path)
    return s


def request(message, timeout=None):
    """The reply to one request; with `timeout`, each step waits at most that many seconds."""
    with connect(timeout) as s:
        s.sendall((json.dumps(message) + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            data += chunk
    return json.loads(data.decode())


def answer(reply):
    if reply.get("ok"):
        print(json.dumps(reply.get("value"), ensure_ascii=False))
        return 0
    print(reply.get("error", ""), file=sys.stderr)
    return 1


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    op = argv[1]
    window = "main"
    rest = argv[2:]
    if "--window" in rest:
        i = rest.index("--window")
        window = rest[i + 1]
        rest = rest[:i] + rest[i + 2 :]
    if op == "invoke":
        args = json.loads(rest[1]) if len(rest) > 1 else {}
        return answer(request({"op": "invoke", "cmd": rest[0], "args": args, "window": window}))
    if op == "eval":
        return answer(request({"op": "eval", "window": rest[0], "script": rest[1]}))
    if op == "windows":
        return answer(request({"op": "windows"}))
    if op == "events":
        with connect() as s:
            s.sendall(b'{"op":"events"}\n')
            f = s.makefile("r", encoding="utf-8")
            for line in f:  # the subscription's acknowledgement {"ok":true} first
                sys.stdout.write(line)
                sys.stdout.flush()
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
# cgi_peer.py <program> [args...]: a web server on 127.0.0.1 at a free port that runs the program
# as a CGI script for every GET, as a web server does: the request goes into the environment,
# the program's standard output is its answer, and its "Status:" header sets the status line.
# Prints the port, then serves until it is terminated.
import http.server
import os
import subprocess
import sys

PROGRAM = sys.argv[1:]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        env = dict(os.environ)
        env.update({
            "GATEWAY_INTERFACE": "CGI/1.1",
            "REQUEST_METHOD": "GET",
            "QUERY_STRING": query,
            "SCRIPT_NAME": path,
            "SERVER_PROTOCOL": self.protocol_version,
            "SERVER_NAME": "127.0.0.1",
            "SERVER_PORT": str(self.server.server_address[1]),
            "REMOTE_ADDR": self.client_address[0],
        })
        try:
            out = subprocess.run(PROGRAM, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, timeout=60).stdout
        except subprocess.TimeoutExpired:
            self.send_error(504)
            return
        head, sep, body = out.partition(b"\r\n\r\n")
        if not sep:
            head, sep, body = out.partition(b"\n\n")
        if not sep:
            self.send_error(502, "No header from the script")
            return
        status, reason, headers = 200, "OK", []
        for line in head.replace(b"\r\n", b"\n").split(b"\n"):
            name, _, value = line.decode("latin-1").partition(":")
            if name.lower() == "status":
                code, _, reason = value.strip().partition(" ")
                status = int(code)
            elif name.lower() not in ("content-length", "content") and name:
                headers.append((name, value.strip()))
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

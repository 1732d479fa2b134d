# An HTTPS server on 127.0.0.1 at a free port with the given (self-signed) certificate: a POST's
# body is written to the given file, a GET is answered with "secure GET <path>". Prints the port,
# then serves until its standard input closes.
import http.server
import ssl
import sys
import threading

cert, key, received = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        with open(received, "wb") as out:
            out.write(self.rfile.read(length))
        self.answer(b"")

    def do_GET(self):
        self.answer(("secure GET " + self.path).encode())

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
server.serve_forever(poll_interval=0.2)

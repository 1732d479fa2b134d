# An FTP server on 127.0.0.1 at a free port for the upload tests: one user who may write into the
# given folder. Prints the port, then serves until its standard input closes (at most 60 s).
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmw")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
# A refused login is answered at once.
handler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", 0), handler)
print(server.socket.getsockname()[1], flush=True)


def wait_for_end():
    sys.stdin.read()
    server.close_all()


threading.Thread(target=wait_for_end, daemon=True).start()
server.serve_forever(timeout=0.2, blocking=True)

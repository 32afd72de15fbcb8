# An FTP server on a free loopback port for the transfer tests: ftp_server.py ROOT PORTFILE [active-only]
# Writes its port into PORTFILE once it listens. User "user" with password "secret" may write; anonymous may read.
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.ERROR)
root, port_file = sys.argv[1], sys.argv[2]
active_only = len(sys.argv) > 3


class Handler(FTPHandler):
    def ftp_PASV(self, line):
        if active_only:
            self.respond("502 Passive mode is off.")
        else:
            FTPHandler.ftp_PASV(self, line)


authorizer = DummyAuthorizer()
authorizer.add_user("user", "secret", root, perm="elradfmwMT")
authorizer.add_anonymous(root)
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()

#!/usr/bin/env python3
# smtp_peer.py <folder>: an SMTP server (aiosmtpd) on 127.0.0.1 at a free port. Prints the port,
# then keeps every message it takes in the folder: <n>.eml holds the data as received (dots
# undoubled), <n>.env the sender and the recipients, one a line. Runs until it is terminated.
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".env", "w") as out:
            out.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        with open(base + ".eml", "wb") as out:
            out.write(envelope.original_content)
        return "250 Message accepted"


async def main(folder):
    store = Store(folder)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(store, hostname="peer.test"), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main(sys.argv[1]))

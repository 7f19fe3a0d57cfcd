#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that puts a far link between its clients and a server: opening a
connection costs one round trip R, and every chunk takes R/2 to cross, each way, without
holding up the chunks behind it. Usage: delay_proxy.py R_MS UPSTREAM_PORT. Prints its port,
then relays until standard input closes."""
import asyncio
import sys

delay = float(sys.argv[1]) / 1000
upstream = int(sys.argv[2])


async def carry(reader, writer):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    delivering = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(65536)
            await queue.put((loop.time() + delay / 2, data))
            if not data:
                break
    except OSError:
        await queue.put((0, b""))
    try:
        await delivering
    except OSError:
        pass


async def connect(client_reader, client_writer):
    await asyncio.sleep(delay)  # the handshake's round trip
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", upstream)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(carry(client_reader, server_writer), carry(server_reader, client_writer))
    for writer in (client_writer, server_writer):
        writer.close()


async def main():
    server = await asyncio.start_server(connect, "127.0.0.1", 0, backlog=256)
    print(server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())

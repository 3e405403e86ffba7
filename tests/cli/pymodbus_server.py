#!/usr/bin/python3
"""An independent Modbus TCP server for interoperability tests, built on pymodbus (3.0).

usage: pymodbus_server.py [SECONDS]

Listens on a free port of 127.0.0.1 and prints "tcp://127.0.0.1:PORT" once it accepts connections,
then answers any unit id until killed or until SECONDS (default 30) have passed. It serves what
ref_slave.c serves: holding registers 0x2400..0x2409 hold 0x1234 + i, 0x0000..0x00FF are writable
and start at 0, every other register is answered with exception 2 (illegal data address).
"""
import asyncio
import sys

from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext, ModbusSparseDataBlock
from pymodbus.server.async_io import ModbusTcpServer


async def serve(seconds):
    registers = {address: 0 for address in range(0x0100)}
    registers.update({0x2400 + i: 0x1234 + i for i in range(10)})
    # zero_mode: register n of a request is entry n of the block, as on the wire.
    unit = ModbusSlaveContext(hr=ModbusSparseDataBlock(registers), zero_mode=True)
    server = ModbusTcpServer(ModbusServerContext(slaves=unit, single=True), address=("127.0.0.1", 0))
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    print(f"tcp://127.0.0.1:{port}", flush=True)
    try:
        await asyncio.wait_for(serving, seconds)
    except asyncio.TimeoutError:
        pass


if __name__ == "__main__":
    asyncio.run(serve(float(sys.argv[1]) if len(sys.argv) > 1 else 30))

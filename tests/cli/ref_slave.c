/* An independent Modbus RTU slave for interoperability tests, built on libmodbus.
 * Serves on a pseudo-terminal: prints the device path to open as its first line, then answers
 * until killed or until the given number of seconds has passed.
 * Holding registers 0x2400..0x2409 hold 0x1234 + i, 0x0000..0x00FF are writable and start at 0;
 * every other register is answered with exception 2. */
#include <modbus.h>

#include <errno.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? atoi(argv[1]) : 30;
    int master = -1, slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, NULL, NULL) != 0) {
        perror("openpty");
        return 1;
    }
    struct termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);

    modbus_t *ctx = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    modbus_set_slave(ctx, 1);
    modbus_set_socket(ctx, master);
    modbus_mapping_t *map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0x2410, 0, 0);
    if (!ctx || !map) return 1;
    for (int i = 0; i < 10; ++i) map->tab_registers[0x2400 + i] = (uint16_t)(0x1234 + i);
    /* Registers between 0x0100 and 0x23FF do not exist. */

    printf("%s\n", name);
    fflush(stdout);

    const time_t end = time(NULL) + seconds;
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    modbus_set_indication_timeout(ctx, 0, 200000);
    while (time(NULL) < end) {
        const int rc = modbus_receive(ctx, query);
        if (rc <= 0) continue;
        const int fn = query[1];
        const int addr = (query[2] << 8) | query[3];
        const int count = fn == 3 ? ((query[4] << 8) | query[5]) : 1;
        if ((fn == 3 || fn == 6) && addr < 0x2400 && addr + count > 0x0100) {
            modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
            continue;
        }
        modbus_reply(ctx, query, rc, map);
    }
    modbus_mapping_free(map);
    modbus_free(ctx);
    close(slave);
    close(master);
    return 0;
}

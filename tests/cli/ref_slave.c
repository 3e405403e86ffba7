/* An independent Modbus slave for interoperability tests, built on libmodbus.
 *   velmora_ref_slave [SECONDS]       RTU on a pseudo-terminal; prints the device path to open
 *   velmora_ref_slave SECONDS tcp     Modbus TCP on a free port of 127.0.0.1, one client at a time;
 *                                     prints "tcp://127.0.0.1:PORT"
 * The line is printed once the slave serves; it then answers until killed or until SECONDS (default
 * 30) have passed.
 * Holding registers 0x2400..0x2409 hold 0x1234 + i, 0x0000..0x00FF are writable and start at 0;
 * every other register is answered with exception 2. */
#include <modbus.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* Answers one request of `length` bytes, whatever the transport's header. */
static void answer(modbus_t *ctx, const uint8_t *query, int length, modbus_mapping_t *map)
{
    const uint8_t *pdu = query + modbus_get_header_length(ctx);
    const int fn = pdu[0];
    const int addr = (pdu[1] << 8) | pdu[2];
    const int count = fn == 3 ? ((pdu[3] << 8) | pdu[4]) : 1;
    /* Registers between 0x0100 and 0x23FF do not exist. */
    if ((fn == 3 || fn == 6) && addr < 0x2400 && addr + count > 0x0100)
        modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    else
        modbus_reply(ctx, query, length, map);
}

/* Opens a pseudo-terminal in raw mode as the slave's line; prints its path. */
static modbus_t *openRtu(int *master, int *slave)
{
    char name[128];
    if (openpty(master, slave, name, NULL, NULL) != 0) {
        perror("openpty");
        return NULL;
    }
    struct termios t;
    tcgetattr(*slave, &t);
    cfmakeraw(&t);
    tcsetattr(*slave, TCSANOW, &t);
    modbus_t *ctx = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    if (!ctx) return NULL;
    modbus_set_slave(ctx, 1);
    modbus_set_socket(ctx, *master);
    printf("%s\n", name);
    return ctx;
}

/* Listens on a free port of the loopback address; prints the address a client connects to. */
static modbus_t *openTcp(int *server)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", 0);
    if (!ctx) return NULL;
    *server = modbus_tcp_listen(ctx, 1);
    struct sockaddr_in bound;
    socklen_t size = sizeof bound;
    if (*server < 0 || getsockname(*server, (struct sockaddr *)&bound, &size) != 0) {
        perror("listen");
        return NULL;
    }
    printf("tcp://127.0.0.1:%u\n", (unsigned)ntohs(bound.sin_port));
    return ctx;
}

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? atoi(argv[1]) : 30;
    const int tcp = argc > 2 && strcmp(argv[2], "tcp") == 0;
    int master = -1, slave = -1, server = -1;
    modbus_t *ctx = tcp ? openTcp(&server) : openRtu(&master, &slave);
    modbus_mapping_t *map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0x2410, 0, 0);
    if (!ctx || !map) return 1;
    for (int i = 0; i < 10; ++i) map->tab_registers[0x2400 + i] = (uint16_t)(0x1234 + i);
    fflush(stdout);

    const time_t end = time(NULL) + seconds;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_indication_timeout(ctx, 0, 200000);
    while (time(NULL) < end) {
        if (tcp && modbus_get_socket(ctx) < 0) {
            /* No client: wait for the next one without blocking past the end. */
            struct pollfd waiting = {server, POLLIN, 0};
            if (poll(&waiting, 1, 200) <= 0 || modbus_tcp_accept(ctx, &server) < 0) continue;
        }
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) {
            answer(ctx, query, rc, map);
        } else if (rc < 0 && tcp && errno != ETIMEDOUT) {
            /* The client closed its connection (or broke it): serve the next one. */
            close(modbus_get_socket(ctx));
            modbus_set_socket(ctx, -1);
        }
    }
    modbus_mapping_free(map);
    modbus_free(ctx);
    if (server >= 0) close(server);
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
    return 0;
}

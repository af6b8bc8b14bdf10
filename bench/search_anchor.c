/* The anchor for a catalogue search: the same CALL as the player's search, run by a small
 * program on MariaDB Connector/C, RUNS times on a fresh connection each (connect, call, read
 * every row of every result, close) and RUNS times on one open connection. Prints each call's
 * milliseconds, a line each way: "fresh T1 T2 ..." and "open T1 T2 ...". The account comes
 * from the option file's [client] group, so no password is on the command line.
 *
 *   search_anchor OPTION_FILE PORT DATABASE RUNS CALL
 */
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static MYSQL* connect_to(const char* option_file, unsigned port, const char* database)
{
    MYSQL* db = mysql_init(NULL);
    if (!db)
        return NULL;
    mysql_optionsv(db, MYSQL_READ_DEFAULT_FILE, option_file);
    mysql_optionsv(db, MYSQL_READ_DEFAULT_GROUP, "client");
    if (!mysql_real_connect(db, "127.0.0.1", NULL, NULL, database, port, NULL,
                            CLIENT_MULTI_RESULTS)) {
        fprintf(stderr, "search_anchor: %s\n", mysql_error(db));
        mysql_close(db);
        return NULL;
    }
    return db;
}

/* Runs the call and reads every row of every result; the number of rows, or -1. */
static long run_call(MYSQL* db, const char* call)
{
    long rows = 0;
    if (mysql_query(db, call) != 0) {
        fprintf(stderr, "search_anchor: %s\n", mysql_error(db));
        return -1;
    }
    do {
        MYSQL_RES* result = mysql_store_result(db);
        if (result) {
            while (mysql_fetch_row(result))
                ++rows;
            mysql_free_result(result);
        }
    } while (mysql_next_result(db) == 0);
    return rows;
}

static void print_times(const char* way, const double* times, int count)
{
    printf("%s", way);
    for (int i = 0; i < count; ++i)
        printf(" %.3f", times[i]);
    printf("\n");
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s OPTION_FILE PORT DATABASE RUNS CALL\n", argv[0]);
        return 2;
    }
    const char* option_file = argv[1];
    const unsigned port = (unsigned)atoi(argv[2]);
    const char* database = argv[3];
    const int runs = atoi(argv[4]) > 0 ? atoi(argv[4]) : 1;
    const char* call = argv[5];
    double* fresh = calloc((size_t)runs, sizeof *fresh);
    double* open = calloc((size_t)runs, sizeof *open);
    if (!fresh || !open || mysql_library_init(0, NULL, NULL) != 0)
        return 1;

    for (int run = 0; run < runs; ++run) {
        const double start = now_ms();
        MYSQL* db = connect_to(option_file, port, database);
        if (!db || run_call(db, call) <= 0)
            return 1;
        mysql_close(db);
        fresh[run] = now_ms() - start;
    }
    MYSQL* db = connect_to(option_file, port, database);
    if (!db)
        return 1;
    for (int run = 0; run < runs; ++run) {
        const double start = now_ms();
        if (run_call(db, call) <= 0)
            return 1;
        open[run] = now_ms() - start;
    }
    mysql_close(db);
    print_times("fresh", fresh, runs);
    print_times("open", open, runs);
    free(fresh);
    free(open);
    mysql_library_end();
    return 0;
}

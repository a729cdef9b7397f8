# What both python3 peers share: the table made anew in a transaction, and the read-back (the
# table read in one query and summed; prints the count, the sums and the last name, as the
# scripts do).
import sqlite3


def begin_rows_table():
    """A cursor on bench_rows.db with the rows table made anew and a transaction begun."""
    connection = sqlite3.connect("bench_rows.db", isolation_level=None)
    cursor = connection.cursor()
    cursor.execute("drop table if exists rows")
    cursor.execute("create table rows(id integer primary key, name text, amount real)")
    cursor.execute("begin")
    return cursor


def print_summary(cursor):
    count = ids = 0
    amounts = 0.0
    last = ""
    for row in cursor.execute("select id, name, amount from rows order by id"):
        count += 1
        ids += row[0]
        amounts += row[2]
        last = row[1]
    print(count)
    print(ids)
    print(f"{amounts:g}" if amounts != int(amounts) else int(amounts))
    print(last)

# The peer of sqlite_params.kvn: one insert statement with "?" parameters through python3's
# sqlite3 module, which keeps the statement prepared between runs.
import sqlite3

from rows_summary import print_summary

connection = sqlite3.connect("bench_rows.db", isolation_level=None)
cursor = connection.cursor()
cursor.execute("drop table if exists rows")
cursor.execute("create table rows(id integer primary key, name text, amount real)")
cursor.execute("begin")
for i in range(1, 100001):
    cursor.execute("insert into rows values(?, ?, ?)", (i, "name " + str(i), i / 4))
cursor.execute("commit")
print_summary(cursor)

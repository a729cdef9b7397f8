# The peer of sqlite_rows.kvn: the same statements through python3's sqlite3 module.
import sqlite3

from rows_summary import print_summary

connection = sqlite3.connect("bench_rows.db", isolation_level=None)
cursor = connection.cursor()
cursor.execute("drop table if exists rows")
cursor.execute("create table rows(id integer primary key, name text, amount real)")
cursor.execute("begin")
for i in range(1, 100001):
    cursor.execute("insert into rows values(" + str(i) + ", 'name " + str(i) + "', " + repr(i / 4) + ")")
cursor.execute("commit")
print_summary(cursor)

# The peer of sqlite_params.kvn: one insert statement with "?" parameters through python3's
# sqlite3 module, which keeps the statement prepared between runs.
import sqlite3

connection = sqlite3.connect("bench_rows.db", isolation_level=None)
cursor = connection.cursor()
cursor.execute("drop table if exists rows")
cursor.execute("create table rows(id integer primary key, name text, amount real)")
cursor.execute("begin")
for i in range(1, 100001):
    cursor.execute("insert into rows values(?, ?, ?)", (i, "name " + str(i), i / 4))
cursor.execute("commit")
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

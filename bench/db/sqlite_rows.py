# The peer of sqlite_rows.kvn: the same statements through python3's sqlite3 module.
from rows_table import begin_rows_table, print_summary

cursor = begin_rows_table()
for i in range(1, 100001):
    cursor.execute("insert into rows values(" + str(i) + ", 'name " + str(i) + "', " + repr(i / 4) + ")")
cursor.execute("commit")
print_summary(cursor)

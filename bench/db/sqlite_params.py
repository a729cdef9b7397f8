# The peer of sqlite_params.kvn: one insert statement with "?" parameters through python3's
# sqlite3 module, which keeps the statement prepared between runs.
from rows_table import begin_rows_table, print_summary

cursor = begin_rows_table()
for i in range(1, 100001):
    cursor.execute("insert into rows values(?, ?, ?)", (i, "name " + str(i), i / 4))
cursor.execute("commit")
print_summary(cursor)

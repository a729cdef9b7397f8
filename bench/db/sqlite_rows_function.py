# The peer of sqlite_rows_function.kvn: sqlite_rows.py with its work inside a function.
from rows_table import begin_rows_table, print_summary


def main():
    cursor = begin_rows_table()
    for i in range(1, 100001):
        cursor.execute("insert into rows values(" + str(i) + ", 'name " + str(i) + "', " + repr(i / 4) + ")")
    cursor.execute("commit")
    print_summary(cursor)


main()
